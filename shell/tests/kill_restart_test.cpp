// The shell killed while a timer runs: the `zentimo` program, signed in on a data folder of its
// own, starts the timer from its tray menu and is killed with SIGKILL. Started again on the same
// folder, with the cloud gone so that only the pages' own storage can answer, it shows the same
// timer with the time that has passed since it started, in the panel and the tray title.
// Run with the paths of `zentimo` and `zentimo_test_sign_in`.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "platform/gtk/gtk_probe.hpp"
#include "shell/config.hpp"
#include "shell/page_events.hpp"
#include "shell/testing/local_cloud.hpp"
#include "shell/testing/page.hpp"
#include "shell/testing/shell_runs.hpp"
#include "shell/tests/fake_tray_host.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell {
namespace {

namespace probe = platform::gtk_probe;
using namespace shell::testing;

std::string program, sign_in_program;
constexpr const char* kAcme = "8f14e45f-ceea-4e7a-9c3b-1f2a3b4c5d6e";

// "hh:mm:ss" at the start of `text` in milliseconds; -1 when it is not there.
std::int64_t clock_text_ms(const std::string& text) {
  int hours = 0, minutes = 0, seconds = 0;
  if (std::sscanf(text.c_str(), "%d:%2d:%2d", &hours, &minutes, &seconds) != 3) return -1;
  return ((hours * 60 + minutes) * 60 + seconds) * 1000;
}

// Within the second the display rounds down to, and a second for the reading itself.
bool about(std::int64_t shown_ms, std::int64_t expected_ms) {
  return shown_ms >= expected_ms - 2000 && shown_ms <= expected_ms;
}

TEST(KillAndRestart, TheRunningTimerComesBackFromThePagesStorage) {
  LocalCloud cloud;
  ASSERT_TRUE(cloud.ok()) << cloud.log();
  ASSERT_TRUE(cloud.add_customer(kAcme, "Acme Studio"));
  WebDataFolder data;
  {
    ShellProcess signing_in(sign_in_program, data, {cloud.account().email, cloud.account().mailbox.string()});
    ASSERT_EQ(signing_in.status(90000), 0) << signing_in.output();
  }

  std::int64_t started_ms = 0, shown_before_kill_ms = 0;
  {
    zentimo::testing::FakeTrayHost host;
    ASSERT_TRUE(probe::wait_until([&] { return host.owned(); }));
    ShellProcess zentimo(program, data);
    ASSERT_TRUE(probe::wait_until([&] { return !host.items().empty() || !zentimo.running(); }, 30000))
        << zentimo.output();
    const auto item = host.items().back();
    // The entry is there once the signed-in panel has told the tray about its customers.
    std::string clicked = "not clicked";
    ASSERT_TRUE(probe::wait_until([&] { return (clicked = host.click(item, "Acme Studio")).empty(); }, 30000))
        << clicked << "\n" << zentimo.output();
    ASSERT_TRUE(probe::wait_until([&] { return host.title(item).find("Acme Studio") != std::string::npos; }))
        << host.title(item);
    // The cloud has the timer only after the page has written it to its own storage.
    nlohmann::json state;
    ASSERT_TRUE(probe::wait_until([&] {
      auto read = cloud.timer_state();
      if (read) state = *read;
      return state.is_object() && state.value("kind", "") == "running";
    }, 15000)) << state;
    ASSERT_EQ(state["customerId"], kAcme);
    started_ms = timestamp_ms(state["startedAt"].get<std::string>());
    // Long enough for a restart that began the time anew to show less.
    ASSERT_TRUE(probe::wait_until([&] { return (shown_before_kill_ms = clock_text_ms(host.title(item))) >= 3000; }))
        << host.title(item);
    zentimo.kill(SIGKILL);
    EXPECT_EQ(zentimo.status(), 128 + SIGKILL);
  }
  // Gone, whatever its exit status: the restart has only the pages' own storage.
  (void)cloud.stop();
  ASSERT_FALSE(cloud.running());

  data.use_in_this_process();
  auto status = run_shell({.drive = [&](platform::App& app) {
    auto& window = *app.window(kMainWindow);
    auto& tray = *app.tray(tray::kTrayId);
    ASSERT_TRUE(probe::wait_until([&] { return current_session(window).status == "Running"; }, 30000))
        << script_value(window, "return location.href + ' ' + document.body.innerText;");
    const auto session = current_session(window);
    EXPECT_EQ(session.customer, "Acme Studio");
    const auto elapsed = clock_text_ms(session.elapsed);
    EXPECT_TRUE(about(elapsed, system_clock_ms() - started_ms)) << session.elapsed;
    EXPECT_GE(elapsed, shown_before_kill_ms) << "less than before the kill: " << session.elapsed;

    ASSERT_TRUE(probe::wait_until([&] { return probe::tray_label(tray).find("Acme Studio") != std::string::npos; }))
        << probe::tray_label(tray);
    const auto title = probe::tray_label(tray);
    EXPECT_TRUE(about(clock_text_ms(title), system_clock_ms() - started_ms)) << title;
  }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace zentimo::shell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <path of zentimo> <path of zentimo_test_sign_in>\n", argv[0]);
    return 2;
  }
  zentimo::shell::program = argv[1];
  zentimo::shell::sign_in_program = argv[2];
  return RUN_ALL_TESTS();
}
