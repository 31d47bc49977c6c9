// Runs a command beside zentimo-cloud on a web-view data folder where its account is signed in
// with a timer running on a pinned customer and 1,000 sessions stored, and beside a desktop tray
// (the shell's indicator registers with it, so closing the window hides it): the starting point of
// the signed-in shell figures. The command inherits the folder's environment; its status is answered.
// Under shell/tests/headless:  shell_signed_in COMMAND [ARGUMENTS...]
#include <fmt/core.h>

#include <chrono>
#include <cstdint>
#include <random>

#include "bench/shell/page_watch.hpp"
#include "platform/child_process.hpp"
#include "shell/testing/local_cloud.hpp"
#include "shell/testing/shell_runs.hpp"
#include "shell/tests/fake_tray_host.hpp"

using namespace zentimo::shell::testing;

namespace {

constexpr const char* kCustomerId = "6f1c0a52-3c1e-4d8e-9a57-0d5b2f7e8a10";
constexpr const char* kCustomer = "Acme";

std::string random_uuid(std::mt19937_64& random) {
  const std::uint64_t high = random(), low = random();
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xffff, high & 0xfff,
                     0x8000 | (low >> 48 & 0x3fff), low & 0xffffffffffff);
}

// Half-hour sessions an hour apart, ending before now.
zentimo::Result<> seed_sessions(LocalCloud& cloud, int count) {
  std::mt19937_64 random(7);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  for (int i = 0; i < count; ++i) {
    const std::int64_t started = now - (i + 1) * 3'600'000LL;
    const auto stamp = iso_timestamp(started);
    if (auto stored = cloud.upsert("sessions", {{"id", random_uuid(random)},
                                                {"owner_user_id", cloud.user_id()},
                                                {"customer_id", kCustomerId},
                                                {"started_at", stamp},
                                                {"ended_at", iso_timestamp(started + 1'800'000)},
                                                {"description", fmt::format("Session {}", i + 1)},
                                                {"source", "manual"},
                                                {"hourly_rate_snapshot", 90},
                                                {"currency_snapshot", "EUR"},
                                                {"client_created_id", random_uuid(random)},
                                                {"created_at", stamp},
                                                {"updated_at", stamp}});
        !stored)
      return stored;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: {} COMMAND [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  WebDataFolder data;
  data.use_in_this_process();
  LocalCloud cloud;
  if (!cloud.ok()) {
    fmt::print(stderr, "error: zentimo-cloud did not start: {}\n", cloud.log());
    return 1;
  }
  if (auto seeded = cloud.add_customer(kCustomerId, kCustomer); !seeded ||
      !(seeded = seed_sessions(cloud, zentimo::bench::kStoredSessions))) {
    fmt::print(stderr, "error: seeding the cloud: {}\n", seeded.error());
    return 1;
  }
  const auto account = cloud.account();
  ShellProcess signer(ZENTIMO_SIGN_IN_PROGRAM, data, {account.email, account.mailbox.string(), kCustomer});
  if (signer.status(120000) != 0) {
    fmt::print(stderr, "error: signing in: {}\n", signer.output());
    return 1;
  }
  zentimo::testing::FakeTrayHost tray;
  if (!zentimo::bench::wait_for([&] { return tray.owned(); }, 10000)) {
    fmt::print(stderr, "error: the desktop tray did not start\n");
    return 1;
  }
  auto command = zentimo::platform::ChildProcess::start({argv + 1, argv + argc});
  if (!command) {
    fmt::print(stderr, "error: {}\n", command.error());
    return 127;
  }
  // The tray answers on this thread's main loop while the command runs.
  while (command->running()) zentimo::bench::run_for(100);
  return *command->status();
}
