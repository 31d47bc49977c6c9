#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/fake/fake_app.hpp"
#include "platform/wait.hpp"
#include "reminders/notifications.hpp"
#include "shell/away.hpp"
#include "shell/config.hpp"
#include "shell/page_events.hpp"
#include "shell/tray_image.hpp"
#include "tray/title_font.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell {
namespace {

using platform::fake::FakeApp;

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() { register_state_objects(app); }
  std::vector<std::string> scripts() { return app.fake_window("main")->scripts(); }
  std::string action(std::string_view detail) { return tray_action_script(detail); }
  // Started, and the input-idle thread's first line written, so it cannot land in a test's capture.
  Result<int> start(const Clock& clock = system_clock_ms) {
    auto status = app.run([&clock](platform::App& app) { return start_shell(app, clock); });
    if (status && *status == 0 &&
        !platform::wait_until([&] { return app.state<AwayState>().input_idle != InputIdleSupport::unknown; },
                              std::chrono::seconds(10)))
      return fail("the input-idle thread never said what it has");
    return status;
  }
  // The ticker thread belongs to the application, which stops and joins it when it goes away.
  FakeApp app{shell_config(nullptr)};
};

TEST_F(StartupTest, StartsWithTheTrayTheCompactWindowAndTheTicker) {
  auto status = start([] { return std::int64_t{1000}; });
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
  auto tray = app.fake_tray(tray::kTrayId);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->tooltip(), "Zentimo");
  EXPECT_EQ(tray->title(), "");
  EXPECT_EQ(tray->title_guide(), tray::kTrayTitleGuide);
  const auto& entries = tray->menu().entries;
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(std::get<platform::MenuItem>(entries[2]), (platform::MenuItem{"pause", "Pause Timer", false}));
  EXPECT_EQ(std::get<platform::Submenu>(entries[4]).items,
            (std::vector<platform::MenuItem>{{"customer:none", "No customers", false}}));

  auto window = app.fake_window("main");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size, (platform::LogicalSize{420, 760}));
  EXPECT_FALSE(window->resizable);
  EXPECT_TRUE(window->shown);
  const auto& config = app.config().windows.at(0);
  EXPECT_EQ(config.url, "shell://localhost/desktop/");
  EXPECT_EQ(config.title, "Zentimo");
  const auto calls = app.calls();
  EXPECT_NE(std::ranges::find(calls, "app: spawn bw-tray-ticker"), calls.end());

  // The state objects start empty.
  EXPECT_EQ(**app.state<tray::TrayMenuSignatureState>().signature.lock(), std::nullopt);
  EXPECT_EQ((*app.state<tray::TrayTickerState>().ticker->lock())->state.timer_kind, tray::TimerKind::none);
  EXPECT_EQ((*app.state<reminders::NativeNotificationDiagnosticsState>().diagnostics.lock())->last_source, std::nullopt);
}

TEST_F(StartupTest, AFailingTrayFailsTheStart) {
  app.failures.fail("create_tray", "no tray host");
  auto status = start();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "no tray host");
}

TEST(TrayImage, IsOpaqueColour32By32) {
  auto image = tray_image();
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 32);
  ASSERT_EQ(image.rgba.size(), 4096u);
  std::set<std::tuple<int, int, int>> colours;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    EXPECT_EQ(image.rgba[i + 3], 255);
    colours.emplace(image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]);
  }
  EXPECT_GT(colours.size(), 1u);
}

TEST_F(StartupTest, CloseHidesTheWindowWhileATrayHostShowsTheIcon) {
  ASSERT_TRUE(start());
  ::testing::internal::CaptureStderr();
  app.set_tray_host(true);
  ::testing::internal::GetCapturedStderr();
  auto window = app.fake_window("main");
  EXPECT_FALSE(window->request_close());
  EXPECT_FALSE(window->shown);
  app.fake_tray(tray::kTrayId)->click("show");
  EXPECT_TRUE(window->shown);
  EXPECT_TRUE(window->focused);
}

TEST_F(StartupTest, WithoutATrayHostTheWindowStaysReachable) {
  ASSERT_TRUE(start());
  auto window = app.fake_window("main");
  ::testing::internal::CaptureStderr();
  app.set_tray_host(false);
  app.set_tray_host(false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: No tray host on this desktop, so the tray icon is not shown: closing the window minimises it; "
            "quit with the quit key\n");
  EXPECT_FALSE(window->minimized) << "a visible window is left as it is";

  EXPECT_FALSE(window->request_close());
  EXPECT_TRUE(window->shown);
  EXPECT_TRUE(window->minimized);

  // A host comes: close hides. The host goes while the window is hidden: it comes back minimised.
  window->shown = window->minimized = false;
  ::testing::internal::CaptureStderr();
  app.set_tray_host(true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "info: The desktop shows the tray icon: closing the window hides it\n");
  EXPECT_FALSE(window->request_close());
  EXPECT_FALSE(window->shown);
  ::testing::internal::CaptureStderr();
  app.set_tray_host(false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "said once";
  EXPECT_TRUE(window->shown);
  EXPECT_TRUE(window->minimized);
}

TEST(AutostartedLaunch, TheWindowWaitsInTheTrayOnlyWhenTheDesktopHasAHost) {
  for (const bool host : {true, false}) {
    auto config = shell_config(nullptr);
    start_hidden(config);
    FakeApp app{config};
    register_state_objects(app);
    ASSERT_TRUE(app.run([](platform::App& app) { return start_shell(app, system_clock_ms); }));
    auto window = app.fake_window("main");
    EXPECT_FALSE(window->shown) << "nothing flashes up before the answer";
    ::testing::internal::CaptureStderr();
    app.set_tray_host(host);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(window->shown, !host) << host;
    EXPECT_EQ(window->focused, !host) << host;
    EXPECT_FALSE(window->minimized) << host;
    if (host) {  // from then on as usual: the tray item brings it
      app.fake_tray(tray::kTrayId)->click("show");
      EXPECT_TRUE(window->shown);
    }
  }
}

TEST_F(StartupTest, ALaunchWhileRunningBringsTheWindowBack) {
  ASSERT_TRUE(start());
  ::testing::internal::CaptureStderr();
  app.set_tray_host(true);
  ::testing::internal::GetCapturedStderr();
  auto window = app.fake_window("main");
  ASSERT_FALSE(window->request_close());
  window->focused = false;
  app.activate();
  EXPECT_TRUE(window->shown);
  EXPECT_TRUE(window->focused);
}

TEST_F(StartupTest, TheTickerTellsThePageAndSendsTheReminder) {
  ASSERT_TRUE(start());
  app.stop_threads();
  const auto calls = ticker_calls(app, [] { return std::int64_t{1234}; });
  calls.heartbeat_gap(1700000000000);
  EXPECT_EQ(scripts(), std::vector<std::string>{system_idle_signal_script("heartbeat-gap", 1700000000000)});
  calls.send_idle_reminder();
  const auto posted = app.fake_notifications().posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].body, "No timer is running. Start one if you are working.");
  const auto recorded = **app.state<reminders::NativeNotificationDiagnosticsState>().diagnostics.lock();
  EXPECT_EQ(recorded.last_source, "native-idle-reminder");
  EXPECT_EQ(recorded.last_attempt_at_ms, 1234);
}

TEST_F(StartupTest, MenuClicksFollowTheIdRules) {
  platform::WindowConfig main;
  main.label = "main";
  app.add_window(main);
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"pause", {action(R"({"type":"pause"})")}},
      {"resume", {action(R"({"type":"resume"})")}},
      {"stop", {action(R"({"type":"stop"})")}},
      {"logout", {action(R"({"type":"logout"})")}},
      {"discard-away-time", {action(R"({"type":"discard-away-time"})")}},
      {"keep-away-time", {action(R"({"type":"keep-away-time"})")}},
      {"discard-and-continue", {action(R"({"type":"discard-and-continue"})")}},
      {"customer:c7", {action(R"({"type":"select-customer","customerId":"c7"})")}},
      {"customer:customer:c7", {action(R"({"type":"select-customer","customerId":"c7"})")}},
      {"customer:", {action(R"({"type":"select-customer","customerId":""})")}},
      {"customer:customer:", {action(R"({"type":"select-customer","customerId":""})")}},
      {R"(customer:a"b\c)", {action(R"({"type":"select-customer","customerId":"a\"b\\c"})")}},
      {"customer:none", {}},
      {"customer:customer:none", {}},
      {"customer:nonexistent", {action(R"({"type":"select-customer","customerId":"nonexistent"})")}},
      {"customer", {}},
      {"Pause", {}},
      {"pause ", {}},
      {"", {}},
      {"unknown-item", {}},
  };
  for (const auto& [id, expected] : cases) {
    const auto before = scripts().size();
    handle_tray_menu_click(app, id);
    const auto all = scripts();
    EXPECT_EQ(std::vector(all.begin() + static_cast<long>(before), all.end()), expected) << id;
  }
  EXPECT_EQ(app.exit_code(), std::nullopt);
  handle_tray_menu_click(app, "quit");
  EXPECT_EQ(app.exit_code(), 0);
}

TEST_F(StartupTest, WithoutAMainWindowClicksAndStartDoNothing) {
  FakeApp bare;
  register_state_objects(bare);
  ASSERT_TRUE(start_shell(bare, system_clock_ms));
  for (const char* id : {"show", "pause", "customer:c1"}) handle_tray_menu_click(bare, id);
  for (const auto& call : bare.calls()) EXPECT_FALSE(call.starts_with("window")) << call;
}

}  // namespace
}  // namespace zentimo::shell
