// Offline past the access token's lifetime: signed in against a cloud whose tokens last seconds,
// the timer started, the cloud stopped and the token expired, the shell starts again. The panel
// shows the running timer at once, and again after a dashboard and compact-timer round trip; the
// sync says "offline", not "error"; a switch of customer made offline waits on the device. When
// the cloud is back the token is refreshed, sync returns to "synced" and the cloud has the closed
// session and the new timer: nothing lost, still signed in.
// Run with the path of `zentimo_test_sign_in`.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_probe.hpp"
#include "shell/page_events.hpp"
#include "shell/testing/local_cloud.hpp"
#include "shell/testing/page.hpp"
#include "shell/testing/shell_runs.hpp"

namespace zentimo::shell {
namespace {

namespace probe = platform::gtk_probe;
using namespace shell::testing;
using nlohmann::json;

std::string sign_in_program;
constexpr const char* kAcme = "8f14e45f-ceea-4e7a-9c3b-1f2a3b4c5d6e";
constexpr const char* kGlobex = "3c59dc04-8b5e-4f3a-9d1e-2b7c6a5f4e3d";
constexpr int kTokenLifetimeS = 15;
// How soon the panel must show the stored timer after the shell has started.
constexpr int kShownWithinMs = 15'000;

std::string page_text(platform::Window& window) {
  return script_value(window, "return location.href + ' ' + document.body.innerText;");
}

// The sync line under the customer's name on the panel.
std::string sync_label(platform::Window& window) {
  return script_value(window, "return document.querySelector('[role=timer]')?.nextElementSibling"
                              ".querySelectorAll('p')[1]?.textContent ?? null;");
}

bool running_on(platform::Window& window, const std::string& customer) {
  const auto session = current_session(window);
  return session.status == "Running" && session.customer == customer;
}

void drive(platform::App& app, LocalCloud& cloud) {
  auto& window = *app.window(kMainWindow);
  probe::show_console(window);

  // The restart: the stored session only, its token expired, no cloud to refresh it.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(probe::wait_until([&] { return running_on(window, "Acme Studio"); }, kShownWithinMs))
      << page_text(window);
  std::printf("the running timer showed %lld ms after the shell started, offline with an expired token\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count()));
  std::fflush(stdout);
  // The client retries the refresh for about half a minute; sync then finds no answer.
  EXPECT_TRUE(probe::wait_until([&] { return sync_label(window) == R"("Offline: saved on this device")"; }, 90000))
      << sync_label(window);

  // The dashboard and back: each page starts afresh from the stored session.
  ASSERT_TRUE(click_button(window, "Open dashboard"));
  ASSERT_TRUE(probe::wait_until([&] { return page_at(window, "/") && shows_button(window, "Pause Acme Studio"); },
                                kShownWithinMs))
      << page_text(window);
  ASSERT_TRUE(click_button(window, "Open compact timer"));
  ASSERT_TRUE(probe::wait_until([&] { return page_at(window, "/desktop/") && running_on(window, "Acme Studio"); },
                                kShownWithinMs))
      << page_text(window);

  // Work goes on offline: a switch closes the Acme session and starts Globex, both queued.
  ASSERT_TRUE(probe::wait_until([&] { return click_button(window, "Globex"); }));
  ASSERT_TRUE(probe::wait_until([&] { return running_on(window, "Globex"); })) << page_text(window);

  // The cloud back: once the client's refresh goes through, the queue is pushed.
  ASSERT_TRUE(cloud.start()) << cloud.log();
  const auto back = std::chrono::steady_clock::now();
  EXPECT_TRUE(probe::wait_until([&] { return sync_label(window) == R"("Synced")"; }, 180000))
      << sync_label(window) << "\n" << page_text(window) << "\n" << cloud.log();
  std::printf("synced %lld ms after the cloud came back\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - back).count()));
  std::fflush(stdout);
  json timer;
  EXPECT_TRUE(probe::wait_until([&] {
    auto read = cloud.timer_state();
    timer = read ? *read : json();
    return timer.is_object() && timer.value("customerId", "") == kGlobex;
  })) << timer;
  const auto sessions = cloud.get("sessions?select=*");
  ASSERT_TRUE(sessions) << sessions.error();
  ASSERT_EQ(sessions->size(), 1u) << sessions->dump();
  const auto& acme = (*sessions)[0];
  EXPECT_EQ(acme["customer_id"], kAcme);
  EXPECT_EQ(timestamp_ms(acme["ended_at"].get<std::string>()), timestamp_ms(timer["startedAt"].get<std::string>()));
  EXPECT_TRUE(page_at(window, "/desktop/")) << page_text(window);
  EXPECT_TRUE(running_on(window, "Globex"));
}

TEST(OfflineSession, AnExpiredTokenWithTheCloudAwayStillOpensTheRunningTimer) {
  LocalCloud cloud("ada@example.com", kTokenLifetimeS);
  ASSERT_TRUE(cloud.ok()) << cloud.log();
  ASSERT_TRUE(cloud.add_customer(kAcme, "Acme Studio"));
  ASSERT_TRUE(cloud.add_customer(kGlobex, "Globex"));
  WebDataFolder data;
  {
    // Signed in, the timer running and in the cloud; the cloud stops while the shell still runs,
    // so no refresh of the session is cut off by the shell quitting.
    const auto hold = data.path() / "quit";
    ShellProcess signing_in(sign_in_program, data,
                            {cloud.account().email, cloud.account().mailbox.string(), "Acme Studio", hold.string()});
    json timer;
    ASSERT_TRUE(probe::wait_until([&] {
      auto read = cloud.timer_state();
      timer = read ? *read : json();
      return (timer.is_object() && timer.value("customerId", "") == kAcme) || !signing_in.running();
    }, 120000)) << timer << signing_in.output();
    ASSERT_TRUE(signing_in.running()) << signing_in.output();
    ASSERT_TRUE(cloud.stop()) << cloud.log();
    std::ofstream{hold};
    ASSERT_EQ(signing_in.status(), 0) << signing_in.output();
  }
  // Every token the pages got was issued before the cloud stopped: let the last one expire.
  std::this_thread::sleep_for(std::chrono::seconds(kTokenLifetimeS + 2));

  data.use_in_this_process();
  auto status = run_shell({.drive = [&](platform::App& app) { drive(app, cloud); }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace zentimo::shell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path of zentimo_test_sign_in>\n", argv[0]);
    return 2;
  }
  zentimo::shell::sign_in_program = argv[1];
  return RUN_ALL_TESTS();
}
