// The one window's two shapes in the real shell, under the window manager, signed in against
// zentimo-cloud: "Open dashboard" maximises it on the dashboard, "Open compact timer" brings back
// the 420 x 760 panel, and on both pages the tray follows the timer and the timer follows the
// tray. First, the eight bridge commands as the real desktop page calls them, with valid and
// invalid arguments (the two window commands last).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_probe.hpp"
#include "shell/page_events.hpp"
#include "shell/testing/local_cloud.hpp"
#include "shell/testing/page.hpp"
#include "shell/testing/shell_runs.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell {
namespace {

namespace probe = platform::gtk_probe;
using namespace shell::testing;
using nlohmann::json;

constexpr const char* kAcme = "8f14e45f-ceea-4e7a-9c3b-1f2a3b4c5d6e";

// The page's invoke with these arguments (JavaScript), answered as ["resolved", value] or
// ["rejected", error text].
std::string shape(platform::Window& window) {
  const auto state = probe::window_state(window);
  return fmt::format("{} {}x{}{}{}", state.uri, state.width, state.height, state.maximized ? " maximised" : "",
                     state.resizable ? " resizable" : "");
}

std::string invoke(platform::Window& window, const std::string& command, const std::string& args) {
  return script_value(window, "try { return ['resolved', await __SHELL__.core.invoke(" + json(command).dump() + ", " +
                                  args + ")]; } catch (error) { return ['rejected', error]; }");
}

bool compact(platform::Window& window) {
  const auto shape = probe::window_state(window);
  return !shape.maximized && !shape.resizable && shape.width == 420 && shape.height == 760;
}

bool dashboard(platform::Window& window) {
  const auto shape = probe::window_state(window);
  return shape.maximized && shape.resizable && shape.width > 420;
}

void bridge_contract(platform::Window& window) {
  const auto answer = [&](const std::string& command, const std::string& args) {
    return json::parse(invoke(window, command, args), nullptr, false);
  };
  const std::string running =
      "{state: {timerKind: 'running', customers: [{id: 'c1', name: 'Acme Studio', isPinned: true}], "
      "activeCustomerId: 'c1', startedAtMs: Date.now(), accumulatedMs: 0, reminder: {enabled: true, "
      "systemNotifications: false, notificationPermission: 'granted', afterMinutes: 10, repeatMinutes: 30}}}";
  struct Case {
    std::string command, args;
    json expected;
  };
  for (const auto& [command, args, expected] : std::vector<Case>{
           {"set_tray_state", running, {"resolved", nullptr}},
           {"set_tray_state", "{}",
            {"rejected", "invalid args `state` for command `set_tray_state`: command set_tray_state missing "
                         "required key state"}},
           {"set_tray_state", "{state: {timerKind: 'running', customers: [], accumulatedMs: -0.5}}",
            {"rejected", "invalid args `state` for command `set_tray_state`: invalid type: floating point `-0.5`, "
                         "expected a signed 64-bit integer at `accumulatedMs`"}},
           {"set_tray_state", "'state'",
            {"rejected", "invalid args `state` for command `set_tray_state`: invalid type: string, expected an "
                         "argument record (object)"}},
           {"notification_permission", "{}", {"resolved", "granted"}},
           {"notification_permission", "[1, 2]", {"resolved", "granted"}},
           {"request_notification_permission", "{}", {"resolved", "granted"}},
           {"request_notification_permission", "{extra: true}", {"resolved", "granted"}},
           {"send_idle_reminder_notification", "{body: 'From the contract check'}", {"resolved", nullptr}},
           {"send_idle_reminder_notification", "{}",
            {"rejected", "invalid args `body` for command `send_idle_reminder_notification`: command "
                         "send_idle_reminder_notification missing required key body"}},
           {"send_idle_reminder_notification", "{body: 42}",
            {"rejected", "invalid args `body` for command `send_idle_reminder_notification`: invalid type: "
                         "integer `42`, expected a string"}},
       }) {
    EXPECT_EQ(answer(command, args), expected) << command << " " << args;
  }

  // The two reports answer the diagnostics record, whatever they are given: the sound test's
  // own, the diagnostics the last source (the notification above, then the sound test).
  for (const auto& [command, args, source] : std::vector<std::array<std::string, 3>>{
           {"notification_diagnostics", "{}", "test-notification"},
           {"test_idle_reminder_sound", "{}", "test-sound"},
           {"test_idle_reminder_sound", "'x'", "test-sound"},
           {"notification_diagnostics", "null", "test-sound"}}) {
    const auto got = answer(command, args);
    ASSERT_TRUE(got.is_array() && got[0] == "resolved" && got[1].is_object()) << command << " " << got;
    EXPECT_EQ(got[1]["platform"], "linux");
    EXPECT_EQ(got[1]["lastSource"], source) << command << " " << args;
  }
  EXPECT_TRUE(probe::wait_until([&] {
    const auto shown = probe::notifications_shown();
    return std::find(shown.begin(), shown.end(), "Zentimo | From the contract check") != shown.end();
  }));
}

void drive(platform::App& app, const Account& account) {
  auto& window = *app.window(kMainWindow);
  auto& tray = *app.tray(tray::kTrayId);
  probe::show_console(window);  // the page's own messages, for a failure's output
  const auto signed_in = sign_in(window, account);
  ASSERT_TRUE(signed_in) << signed_in.error();
  EXPECT_TRUE(compact(window));

  bridge_contract(window);

  // A timer on the panel; the tray follows it.
  ASSERT_TRUE(probe::wait_until([&] { return click_button(window, "Acme Studio"); }));
  EXPECT_TRUE(title_ticks_with(tray, "Acme Studio")) << probe::tray_label(tray);

  // "Open dashboard": the maximised window on the dashboard, which keeps the tray ticking and
  // pauses and resumes from it.
  ASSERT_TRUE(click_button(window, "Open dashboard"));
  ASSERT_TRUE(probe::wait_until([&] { return page_at(window, "/") && dashboard(window); }, 30000))
      << shape(window);
  ASSERT_TRUE(probe::wait_until([&] { return shows_button(window, "Open compact timer"); }))
      << "the dashboard did not show";
  // The frame shows before the dashboard has read its records; tray actions count from then on.
  ASSERT_TRUE(probe::wait_until([&] { return shows_button(window, "Pause Acme Studio"); }, 30000))
      << "the dashboard did not load its running timer";
  EXPECT_TRUE(title_ticks_with(tray, "Acme Studio")) << probe::tray_label(tray);
  ASSERT_TRUE(probe::click_tray_item(tray, "pause"));
  EXPECT_TRUE(probe::wait_until([&] { return probe::click_tray_item(tray, "resume"); }))
      << "the dashboard did not pause the timer";
  EXPECT_TRUE(title_ticks_with(tray, "Acme Studio")) << probe::tray_label(tray);

  // "Open compact timer": the panel again, the same timer, the tray still followed.
  ASSERT_TRUE(click_button(window, "Open compact timer"));
  ASSERT_TRUE(probe::wait_until([&] { return page_at(window, "/desktop/") && compact(window); }, 30000))
      << shape(window);
  EXPECT_TRUE(probe::wait_until([&] {
    const auto session = current_session(window);
    return session.status == "Running" && session.customer == "Acme Studio";
  }));
  ASSERT_TRUE(probe::click_tray_item(tray, "pause"));
  EXPECT_TRUE(probe::wait_until([&] { return current_session(window).status == "Paused"; }))
      << "tray: " << probe::tray_label(tray) << "; page: " << script_value(window, "return document.body.innerText;");

  // The window commands, called by the page with arguments they do not take.
  EXPECT_EQ(invoke(window, "open_dashboard", "{ignored: 1}"), R"(["resolved",null])");
  EXPECT_TRUE(probe::wait_until([&] { return page_at(window, "/") && dashboard(window); }, 30000));
  EXPECT_EQ(invoke(window, "open_compact_timer", "'ignored'"), R"(["resolved",null])");
  EXPECT_TRUE(probe::wait_until([&] { return page_at(window, "/desktop/") && compact(window); }, 30000));
}

TEST(DashboardWindow, OpensMaximisedAndComesBackCompactWithTheTrayFollowing) {
  LocalCloud cloud;
  ASSERT_TRUE(cloud.ok()) << cloud.log();
  ASSERT_TRUE(cloud.add_customer(kAcme, "Acme Studio"));
  auto status = run_shell({.drive = [&](platform::App& app) { drive(app, cloud.account()); }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace zentimo::shell
