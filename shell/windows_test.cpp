/*
 * Checks the window commands against a fake app that logs each window call as a line of text and
 * marks refused calls with " (failed)". The tests cover the exact order of steps for each command,
 * the window state the steps leave behind, and that a failing step ends its command with that
 * step's error. They also check that show_main_window carries on past a failed show, and that
 * without a "main" window nothing is called.
 */
#include "shell/windows.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_app.hpp"

namespace zentimo::shell {
namespace {

using platform::fake::FakeApp;

class WindowsTest : public ::testing::Test {
 protected:
  // The fixture's window starts in the compact shape: 420 × 760 and not resizable.
  WindowsTest() {
    platform::WindowConfig config;
    config.label = "main";
    config.size = {420, 760};
    config.resizable = false;
    app.add_window(config);
  }
  std::vector<std::string> calls() const { return app.calls(); }
  platform::fake::FakeWindow& window() { return *app.fake_window("main"); }
  FakeApp app;
};

const std::vector<std::string> kDashboardSteps = {
    "window main: set_resizable true", "window main: maximize", "window main: show", "window main: set_focus",
    "window main: eval window.location.assign('/')"};
const std::vector<std::string> kCompactSteps = {
    "window main: unmaximize", "window main: set_resizable false", "window main: set_inner_size 420x760",
    "window main: show",       "window main: set_focus",           "window main: eval window.location.assign('/desktop/')"};

TEST_F(WindowsTest, OpenDashboardReshapesThenNavigates) {
  window().shown = false;
  ASSERT_TRUE(open_dashboard(app));
  EXPECT_EQ(calls(), kDashboardSteps);
  EXPECT_TRUE(window().shown);
  EXPECT_TRUE(window().maximized);
  EXPECT_TRUE(window().resizable);
}

TEST_F(WindowsTest, OpenCompactTimerReshapesThenNavigates) {
  ASSERT_TRUE(open_dashboard(app));
  ASSERT_TRUE(open_compact_timer(app));
  const auto all = calls();
  // open_dashboard logs five calls first, so the slice from index 5 holds only the compact timer's
  // six steps.
  EXPECT_EQ(std::vector(all.begin() + 5, all.end()), kCompactSteps);
  EXPECT_FALSE(window().maximized);
  EXPECT_FALSE(window().resizable);
  EXPECT_EQ(window().size, (platform::LogicalSize{420, 760}));
}

// Every step of both commands, failing in turn: the command answers that step's error and does
// nothing after it.
TEST_F(WindowsTest, TheFirstFailingStepEndsTheCommand) {
  struct Case {
    Result<> (*command)(platform::App&);
    const std::vector<std::string>* steps;
    std::vector<std::string> operations;
  };
  const Case cases[] = {
      {open_dashboard, &kDashboardSteps, {"set_resizable", "maximize", "show", "set_focus", "eval"}},
      {open_compact_timer, &kCompactSteps, {"unmaximize", "set_resizable", "set_inner_size", "show", "set_focus", "eval"}},
  };
  for (const auto& [command, steps, operations] : cases) {
    for (std::size_t failing = 0; failing < operations.size(); ++failing) {
      // Each case gets a fresh app, so neither the failure set for one operation nor the calls
      // already logged carry into the next case.
      FakeApp fresh;
      platform::WindowConfig config;
      config.label = "main";
      fresh.add_window(config);
      fresh.failures.fail("window." + operations[failing], "the window refused");
      auto result = command(fresh);
      ASSERT_FALSE(result) << operations[failing];
      EXPECT_EQ(result.error(), "the window refused");
      // For example, with failing = 2 on the dashboard, "window.show" fails: the expected log is
      // the first three dashboard steps, the show entry gets " (failed)" appended, and set_focus
      // and eval never appear.
      auto expected = std::vector(steps->begin(), steps->begin() + static_cast<long>(failing) + 1);
      expected.back() += " (failed)";
      EXPECT_EQ(fresh.calls(), expected);
    }
  }
}

TEST_F(WindowsTest, ShowMainWindowIgnoresErrors) {
  window().shown = false;
  app.failures.fail("window.show", "no");
  show_main_window(app);
  // set_focus still runs after the refused show, because show_main_window discards both results.
  EXPECT_EQ(calls(), (std::vector<std::string>{"window main: show (failed)", "window main: set_focus"}));
}

TEST(WindowsWithoutMain, CommandsSucceedWithoutEffect) {
  FakeApp app;
  EXPECT_TRUE(open_dashboard(app));
  EXPECT_TRUE(open_compact_timer(app));
  show_main_window(app);
  EXPECT_TRUE(app.calls().empty());
}

}  // namespace
}  // namespace zentimo::shell
