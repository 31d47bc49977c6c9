#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "platform/fake/fake_app.hpp"
#include "reminders/notifications.hpp"
#include "shell/config.hpp"
#include "shell/page_events.hpp"
#include "shell/tray_image.hpp"
#include "tray/tray_menu.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell {
namespace {

using platform::fake::FakeApp;

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() { register_state_objects(app); }
  std::vector<std::string> scripts() { return app.fake_window("main")->scripts(); }
  std::string action(std::string_view detail) { return tray_action_script(detail); }
  // The start-up routine starts the ticker thread, which runs until the process ends and keeps a
  // reference to the application: so the application must outlive the test.
  FakeApp& app = *new FakeApp(shell_config(nullptr));
};

TEST_F(StartupTest, StartsWithTheTrayAndTheCompactWindow) {
  auto status = app.run([](platform::App& app) { return start_shell(app, [] { return std::int64_t{1000}; }); });
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
  auto tray = app.fake_tray(tray::kTrayId);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->tooltip(), "Zentimo");
  EXPECT_EQ(tray->menu(), tray::build_tray_menu(std::nullopt));
  EXPECT_EQ(tray->title(), "");

  auto window = app.fake_window("main");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size, (platform::LogicalSize{420, 760}));
  EXPECT_FALSE(window->resizable);
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(app.config().windows.at(0).url, page_origin() + "/desktop/");
  EXPECT_EQ(app.config().windows.at(0).title, "Zentimo");

  // The state objects start empty.
  EXPECT_EQ(**app.state<tray::TrayMenuSignatureState>().signature.lock(), std::nullopt);
  EXPECT_EQ((*app.state<tray::TrayTickerState>().ticker->lock())->timer_kind, "");
  EXPECT_EQ((*app.state<reminders::NativeNotificationDiagnosticsState>().diagnostics.lock())->last_source, std::nullopt);
}

TEST_F(StartupTest, AFailingTrayFailsTheStart) {
  app.failures.fail("create_tray", "no tray host");
  auto status = app.run([](platform::App& app) { return start_shell(app, system_clock_ms); });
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

TEST_F(StartupTest, CloseHidesTheWindowAndShowBringsItBack) {
  ASSERT_TRUE(app.run([](platform::App& app) { return start_shell(app, system_clock_ms); }));
  auto window = app.fake_window("main");
  EXPECT_FALSE(window->request_close());
  EXPECT_FALSE(window->visible);
  app.fake_tray(tray::kTrayId)->click("show");
  EXPECT_TRUE(window->visible);
  EXPECT_TRUE(window->focused);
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
  FakeApp& bare = *new FakeApp();  // outlives the test, like the fixture's
  register_state_objects(bare);
  ASSERT_TRUE(start_shell(bare, system_clock_ms));
  for (const char* id : {"show", "pause", "customer:c1"}) handle_tray_menu_click(bare, id);
  for (const auto& call : bare.calls()) EXPECT_FALSE(call.starts_with("window")) << call;
}

}  // namespace
}  // namespace zentimo::shell
