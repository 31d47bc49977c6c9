// The whole loop in the real shell on a virtual display with a notification daemon: the panel from
// the embedded pages, sign-in against zentimo-cloud with the mailed code, a timer started on the
// panel and then driven from the tray, each change in the page and in the cloud's row; a
// heartbeat gap stopping the timer where the gap began; the idle reminder as a banner and in the
// daemon; and "Log Out" from the tray.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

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
constexpr const char* kBeta = "0c5d3a1e-7b2f-4c8d-a1e2-3f4b5c6d7e8f";
const std::string kReminder = "No timer is running. Start one if you are working.";

// The shell's clock, moved on by the test to stand for time passing.
std::atomic<std::int64_t> clock_skew_ms{0};
std::int64_t skewed_clock() { return system_clock_ms() + clock_skew_ms.load(); }

// The page's clock, moved on together with the shell's: Date.now, and waits of ten seconds and
// more, which then end by that clock (checked ten times a second).
constexpr const char* kPageClock = R"(
  if (window.pageClock) return true;
  const realNow = Date.now, realSetTimeout = window.setTimeout, realClearTimeout = window.clearTimeout;
  const clock = (window.pageClock = {skewMs: 0, waits: new Map(), next: 1});
  Date.now = () => realNow() + clock.skewMs;
  window.setTimeout = (run, delay, ...args) => {
    if (!(delay >= 10000)) return realSetTimeout(run, delay, ...args);
    const id = -clock.next++;
    clock.waits.set(id, {due: Date.now() + delay, run, args});
    return id;
  };
  window.clearTimeout = (id) => (clock.waits.has(id) ? clock.waits.delete(id) : realClearTimeout(id));
  setInterval(() => {
    for (const [id, wait] of clock.waits)
      if (Date.now() >= wait.due) clock.waits.delete(id), wait.run(...wait.args);
  }, 100);
  return true;)";

// Polls the cloud a few times a second while the shell's main loop runs.
bool cloud_timer(LocalCloud& cloud, const std::function<bool(const json&)>& matches, json* seen = nullptr) {
  auto next = std::chrono::steady_clock::now();
  return probe::wait_until([&] {
    if (std::chrono::steady_clock::now() < next) return false;
    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    auto state = cloud.timer_state();
    if (state && seen) *seen = *state;
    return state && matches(*state);
  });
}

auto kind_is(const std::string& kind, const std::string& customer = "") {
  return [=](const json& state) {
    return state.is_object() && state.value("kind", "") == kind &&
           (customer.empty() || state.value("customerId", "") == customer);
  };
}

bool panel_shows(platform::Window& window, const std::string& status, const std::string& customer) {
  return probe::wait_until([&] {
    const auto session = current_session(window);
    return session.status == status && session.customer == customer;
  });
}

void drive(platform::App& app, LocalCloud& cloud) {
  auto& window = *app.window(kMainWindow);
  auto& tray = *app.tray(tray::kTrayId);

  probe::show_console(window);
  // The panel passes on to sign-in; the mailed code brings it back, signed in.
  const auto signed_in = sign_in(window, cloud.account());
  ASSERT_TRUE(signed_in) << signed_in.error();

  // Reminders first: system notifications on and a reminder after a minute, on the dashboard.
  const auto settings = open_timer_settings(window);
  ASSERT_TRUE(settings) << settings.error();
  // Switched on once the permission request has answered "granted"; only then the next change.
  const std::string notifications = "Send system notifications for idle reminders";
  ASSERT_TRUE(probe::wait_until([&] { return tick(window, notifications); }));
  ASSERT_TRUE(probe::wait_until([&] { return ticked(window, notifications); }));
  ASSERT_TRUE(type_into(window, "Reminder after minutes", "1"));
  ASSERT_TRUE(probe::wait_until([&] { return click_button(window, "Open compact timer"); }));
  ASSERT_TRUE(probe::wait_until([&] { return page_at(window, "/desktop/"); }, 30000));
  ASSERT_EQ(script_value(window, kPageClock), "true");

  // A pinned customer's row starts the timer; the title ticks with the customer's name.
  ASSERT_TRUE(probe::wait_until([&] { return click_button(window, "Acme Studio"); }));
  EXPECT_TRUE(panel_shows(window, "Running", "Acme Studio"));
  EXPECT_TRUE(title_ticks_with(tray, "Acme Studio")) << probe::tray_label(tray);
  EXPECT_TRUE(probe::wait_until([&] { return current_session(window).elapsed != "00:00:00"; }));
  // The panel as the user sees it, beside the test's log for a look.
  EXPECT_TRUE(probe::snapshot(window, "loop_panel_running.png"));
  json seen;
  EXPECT_TRUE(cloud_timer(cloud, kind_is("running", kAcme), &seen)) << seen;

  // The tray's items change the timer in the page and in the cloud.
  struct Step {
    std::string item, status, customer, kind, customer_id;
  };
  for (const auto& step : std::vector<Step>{
           {"pause", "Paused", "Acme Studio", "paused", kAcme},
           {"resume", "Running", "Acme Studio", "running", kAcme},
           {std::string("customer:") + kBeta, "Running", "Beta Works", "running", kBeta},
           {"stop", "Stopped", "No active customer", "idle", ""},
       }) {
    SCOPED_TRACE(step.item);
    ASSERT_TRUE(probe::click_tray_item(tray, step.item));
    EXPECT_TRUE(panel_shows(window, step.status, step.customer)) << current_session(window).status;
    EXPECT_TRUE(cloud_timer(cloud, kind_is(step.kind, step.customer_id), &seen)) << seen;
  }
  EXPECT_TRUE(probe::wait_until([&] { return probe::tray_label(tray).empty(); })) << probe::tray_label(tray);

  // A heartbeat gap stops a running timer where the gap began.
  ASSERT_TRUE(probe::click_tray_item(tray, std::string("customer:") + kAcme));
  ASSERT_TRUE(cloud_timer(cloud, kind_is("running", kAcme), &seen)) << seen;
  const auto started_ms = timestamp_ms(seen["startedAt"].get<std::string>());
  const std::int64_t gap_at = started_ms + 1500;
  std::thread([&] { dispatch_system_idle_signal(app, "heartbeat-gap", gap_at); }).join();
  EXPECT_TRUE(panel_shows(window, "Stopped", "No active customer"));
  EXPECT_TRUE(probe::wait_until([&] { return page_says(window, "timer stopped at"); }));
  EXPECT_TRUE(cloud_timer(cloud, kind_is("idle"), &seen)) << seen;
  const auto session_ended_at_gap = [&] {
    auto sessions = cloud.get("sessions?select=*");
    if (!sessions) return false;
    for (const auto& session : *sessions)
      if (session["customer_id"] == kAcme && session["ended_at"].is_string() &&
          timestamp_ms(session["ended_at"].get<std::string>()) == gap_at)
        return true;
    return false;
  };
  EXPECT_TRUE(probe::wait_until(session_ended_at_gap, 10000)) << cloud.get("sessions?select=*")->dump();

  // No timer for a minute and more, by both clocks: the banner, and the daemon shows the reminder.
  EXPECT_FALSE(page_says(window, kReminder));
  clock_skew_ms += 61'000;
  ASSERT_EQ(script_value(window, "pageClock.skewMs += 61000; return true;"), "true");
  EXPECT_TRUE(probe::wait_until([&] { return page_says(window, kReminder); }));
  EXPECT_TRUE(probe::wait_until([&] {
    const auto shown = probe::notifications_shown();
    return std::find(shown.begin(), shown.end(), "Zentimo | " + kReminder) != shown.end();
  }));

  // "Log Out" from the tray while a timer runs: the sign-in page, and the title stops.
  ASSERT_TRUE(probe::click_tray_item(tray, std::string("customer:") + kBeta));
  EXPECT_TRUE(title_ticks_with(tray, "Beta Works"));
  ASSERT_TRUE(probe::click_tray_item(tray, "logout"));
  EXPECT_TRUE(probe::wait_until([&] { return script_value(window, "return location.pathname;") == R"("/login/")"; }));
  EXPECT_TRUE(probe::wait_until([&] { return probe::tray_label(tray).empty(); }));
  EXPECT_FALSE(probe::wait_until([&] { return !probe::tray_label(tray).empty(); }, 2500)) << probe::tray_label(tray);
}

TEST(WholeLoop, SignInTimerTrayCloudGapReminderLogOut) {
  LocalCloud cloud;
  ASSERT_TRUE(cloud.ok()) << cloud.log();
  for (const auto& [id, name] : {std::pair{kAcme, "Acme Studio"}, std::pair{kBeta, "Beta Works"}}) {
    auto added = cloud.add_customer(id, name);
    ASSERT_TRUE(added) << added.error();
  }
  auto status = run_shell({.clock = skewed_clock, .drive = [&](platform::App& app) { drive(app, cloud); }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace zentimo::shell
