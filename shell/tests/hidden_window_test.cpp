// Closing the main window is how the app is used while the tray title ticks: with a tray host the
// close hides the window; when the host goes the window comes back minimised; either way the page
// turns hidden. A running timer stays running through an absence of the window longer than the
// idle threshold: no auto-stop, no session closed, the tray title ticking throughout. Meanwhile
// the page does no display work: no render, no change to its document, no timer of a second or
// less; shown again, its once-a-second refresh changes the timer's digits and nothing else. Also
// measured: how often a one-second interval of the hidden page beats.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_probe.hpp"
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
using nlohmann::json;

constexpr const char* kAcme = "8f14e45f-ceea-4e7a-9c3b-1f2a3b4c5d6e";
constexpr int kAwayMs = 65'000;  // past the one-minute threshold the test sets

// The page's work from its first script on, each piece with the page's visibility at the time:
// React's commits (told to the hook React offers developer tools), changes to the document
// (whether inside the timer's digits), and the delays of the timer callbacks that ran while hidden.
// The test's own interval goes by the untouched `pageWork.setInterval`.
constexpr const char* kRecordPageWork = R"(
  (() => {
    const work = window.pageWork = {
      commits: [], changes: [], hiddenTimers: [], setInterval: window.setInterval.bind(window),
      clear() { this.commits.length = 0; this.changes.length = 0; this.hiddenTimers.length = 0; },
    };
    const state = () => document.visibilityState;
    window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
      supportsFiber: true, renderers: new Map(), inject: () => 1,
      onCommitFiberRoot: () => work.commits.push(state()),
      onCommitFiberUnmount() {}, onPostCommitFiberRoot() {}, checkDCE() {},
    };
    new MutationObserver((records) => {
      for (const { target } of records) {
        const element = target.nodeType === Node.ELEMENT_NODE ? target : target.parentElement;
        work.changes.push([state(), Boolean(element?.closest('[role="timer"]'))]);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    for (const name of ['setTimeout', 'setInterval']) {
      const original = window[name];
      window[name] = (callback, delay, ...rest) => typeof callback !== 'function'
        ? original(callback, delay, ...rest)
        : original((...args) => {
            if (state() === 'hidden') work.hiddenTimers.push(Number(delay) || 0);
            return callback(...args);
          }, delay, ...rest);
    }
  })();)";

// What the page did while hidden since `pageWork` was last cleared.
struct HiddenWork {
  int commits = 0;
  int changes = 0;
  std::vector<double> timer_delays;  // of the callbacks that ran
};

HiddenWork hidden_work(platform::Window& window) {
  const auto read = json::parse(script_value(window, R"(return [
    pageWork.commits.filter((state) => state === 'hidden').length,
    pageWork.changes.filter(([state]) => state === 'hidden').length,
    pageWork.hiddenTimers];)"), nullptr, false);
  if (!read.is_array() || read.size() != 3) return {-1, -1, {}};
  return {read[0].get<int>(), read[1].get<int>(), read[2].get<std::vector<double>>()};
}

// Beats of a one-second interval and the page's visibility changes, on the page's monotonic clock,
// recorded afresh from now on.
constexpr const char* kWatchBeats = R"(
  window.beats = []; window.visibility = [];
  if (!window.watching) {
    window.watching = true;
    pageWork.setInterval(() => beats.push(performance.now()), 1000);
    document.addEventListener('visibilitychange', () => visibility.push([document.visibilityState, performance.now()]));
  }
  return true;)";

// A cloud read as JSON; null when it failed.
json or_null(const Result<json>& read) { return read ? *read : json(); }

std::string visibility(platform::Window& window) { return script_value(window, "return document.visibilityState;"); }

// The gaps between the beats that fell while the page was hidden, in milliseconds.
std::vector<double> hidden_beat_gaps(platform::Window& window) {
  const auto read = json::parse(script_value(window, "return [beats, visibility];"), nullptr, false);
  std::vector<double> gaps;
  if (!read.is_array()) return gaps;
  double hidden_at = -1, shown_at = -1;
  for (const auto& [state, at] : read[1].get<std::vector<std::pair<std::string, double>>>()) {
    if (state == "hidden" && hidden_at < 0) hidden_at = at;
    if (state == "visible" && hidden_at >= 0) shown_at = at;
  }
  double previous = -1;
  for (const double beat : read[0].get<std::vector<double>>()) {
    if (beat < hidden_at || (shown_at >= 0 && beat > shown_at)) continue;
    if (previous >= 0) gaps.push_back(beat - previous);
    previous = beat;
  }
  return gaps;
}

// Keeps the main loop running for `ms`, reading the tray title every two seconds: it must name the
// customer each time and differ from the reading before.
void title_ticks_for(platform::TrayIcon& tray, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string previous;
  while (std::chrono::steady_clock::now() < end) {
    const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    probe::wait_until([&] { return std::chrono::steady_clock::now() >= next; }, 3000);
    const auto title = probe::tray_label(tray);
    EXPECT_NE(title.find("Acme Studio"), std::string::npos) << title;
    EXPECT_NE(title, previous) << "the title stood still";
    previous = title;
  }
}

// The page has settled: its last sync has ended ("Synced") and nothing but the timer's digits has
// changed for three seconds. A sync that ends after the window has gone renders once, rightly.
bool settled(platform::Window& window) {
  auto quiet_since = std::chrono::steady_clock::now();
  (void)script_value(window, "pageWork.clear(); return true;");
  return probe::wait_until(
      [&] {
        if (!page_says(window, "Synced") ||
            script_value(window, "const moved = pageWork.changes.some(([, digits]) => !digits); pageWork.clear(); return moved;") !=
                "false")
          quiet_since = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - quiet_since >= std::chrono::seconds(3);
      },
      30000);
}

bool hidden(const probe::WindowState& state) { return !state.visible; }
bool minimised(const probe::WindowState& state) { return state.visible && state.minimized; }

void show_from_tray(platform::Window& window, platform::TrayIcon& tray) {
  ASSERT_TRUE(probe::click_tray_item(tray, "show"));
  ASSERT_TRUE(probe::wait_until([&] {
    const auto state = probe::window_state(window);
    return state.visible && !state.minimized && visibility(window) == R"("visible")";
  }));
}

// Takes the window away with `leave`, stays away past the threshold, brings it back from the tray
// and checks that the timer ran on.
void away_and_back(platform::App& app, LocalCloud& cloud, const json& started, const std::function<void()>& leave) {
  auto& window = *app.window(kMainWindow);
  auto& tray = *app.tray(tray::kTrayId);
  ASSERT_EQ(script_value(window, kWatchBeats), "true");
  ASSERT_TRUE(settled(window)) << "the page kept changing: " << script_value(window, "return document.body.innerText;");
  leave();
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(probe::wait_until([&] { return visibility(window) == R"("hidden")"; }))
      << "the page did not turn hidden: " << visibility(window);
  ASSERT_EQ(script_value(window, "pageWork.clear(); return true;"), "true");

  title_ticks_for(tray, kAwayMs);

  const auto work = hidden_work(window);
  EXPECT_EQ(work.commits, 0) << "renders while hidden";
  EXPECT_EQ(work.changes, 0) << "changes to the document while hidden";
  const auto per_second = std::ranges::count_if(work.timer_delays, [](double delay) { return delay <= 1000; });
  EXPECT_EQ(per_second, 0) << "callbacks of timers of a second or less while hidden: " << json(work.timer_delays);
  std::printf("hidden page: %d renders, %d document changes, %zu timer callbacks in %d s: %s\n", work.commits,
              work.changes, work.timer_delays.size(), kAwayMs / 1000, json(work.timer_delays).dump().c_str());

  show_from_tray(window, tray);
  // Two more seconds on the panel: whatever the page decided on being shown has happened by then.
  const auto shown = current_session(window).elapsed;
  std::string now_shown;
  EXPECT_TRUE(probe::wait_until([&] {
    const auto session = current_session(window);
    now_shown = session.elapsed;
    return session.status != "Running" || now_shown > shown;
  }));
  EXPECT_TRUE(probe::wait_until([&] { return current_session(window).elapsed > now_shown; }));
  const auto session = current_session(window);
  EXPECT_EQ(session.status, "Running");
  EXPECT_EQ(session.customer, "Acme Studio");
  EXPECT_EQ(script_value(window, "return document.body.innerText.includes('auto-stopped');"), "false");
  EXPECT_EQ(or_null(cloud.timer_state()), started);
  EXPECT_EQ(or_null(cloud.get("sessions?select=*")), json::array());

  // Shown, the page renders again each second, and what changes is the digits.
  ASSERT_EQ(script_value(window, "pageWork.clear(); return true;"), "true");
  EXPECT_TRUE(probe::wait_until([&] { return script_value(window, "return pageWork.commits.length >= 3;") == "true"; }))
      << "the shown page stopped rendering: " << script_value(window, "return pageWork.commits;");
  EXPECT_EQ(script_value(window, "return pageWork.changes.filter(([, digits]) => !digits).length;"), "0")
      << "the shown page's refresh changed more than the timer's digits";

  auto gaps = hidden_beat_gaps(window);
  ASSERT_FALSE(gaps.empty());
  std::sort(gaps.begin(), gaps.end());
  std::printf("hidden page: %zu beats of a one-second interval; median %.0f ms, longest %.0f ms\n", gaps.size() + 1,
              gaps[gaps.size() / 2], gaps.back());
  std::fflush(stdout);
}

void drive(platform::App& app, LocalCloud& cloud, std::unique_ptr<zentimo::testing::FakeTrayHost>& host) {
  auto& window = *app.window(kMainWindow);
  auto& tray = *app.tray(tray::kTrayId);
  probe::show_console(window);
  probe::add_start_script(window, kRecordPageWork);
  const auto signed_in = sign_in(window, cloud.account());
  ASSERT_TRUE(signed_in) << signed_in.error();

  // A one-minute idle threshold, set on the dashboard as a user does. Nobody touches the virtual
  // display's keyboard or pointer, so idle from input is switched off: only the window is away.
  const auto settings = open_timer_settings(window);
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_TRUE(probe::wait_until([&] { return type_into(window, "Idle threshold minutes", "1"); }));
  ASSERT_TRUE(probe::wait_until([&] { return ticked(window, "Idle from keyboard and mouse"); }));
  ASSERT_TRUE(tick(window, "Idle from keyboard and mouse"));
  ASSERT_TRUE(probe::wait_until([&] { return !ticked(window, "Idle from keyboard and mouse"); }));
  ASSERT_TRUE(probe::wait_until([&] { return click_button(window, "Open compact timer"); }));
  ASSERT_TRUE(probe::wait_until([&] { return page_at(window, "/desktop/"); }, 30000));

  ASSERT_TRUE(probe::wait_until([&] { return click_button(window, "Acme Studio"); }));
  ASSERT_TRUE(probe::wait_until([&] { return current_session(window).status == "Running"; }));
  ASSERT_TRUE(title_ticks_with(tray, "Acme Studio")) << probe::tray_label(tray);
  json started;
  ASSERT_TRUE(probe::wait_until([&] {
    started = or_null(cloud.timer_state());
    return started.is_object() && started.value("kind", "") == "running";
  })) << started;

  // A close with a tray host hides the window. (A hidden window cannot be activated again by the
  // window manager behind the test's back, unlike a shown one that a close would minimise.)
  const auto close_to_tray = [&] {
    probe::request_close(window);
    ASSERT_TRUE(probe::wait_until([&] { return hidden(probe::window_state(window)); }));
  };
  {
    SCOPED_TRACE("hidden, with a tray host");
    ASSERT_TRUE(probe::wait_until([&] { return !host->items().empty(); }, 30000)) << "the tray item never registered";
    away_and_back(app, cloud, started, close_to_tray);
  }
  {
    // The panel quits while the window is hidden: the shell brings it back minimised.
    SCOPED_TRACE("minimised, without a tray host");
    away_and_back(app, cloud, started, [&] {
      close_to_tray();
      host.reset();
      ASSERT_TRUE(probe::wait_until([&] { return minimised(probe::window_state(window)); }));
    });
  }
}

TEST(HiddenWindow, TheTimerRunsOnWhileTheWindowIsAway) {
  LocalCloud cloud;
  ASSERT_TRUE(cloud.ok()) << cloud.log();
  auto added = cloud.add_customer(kAcme, "Acme Studio");
  ASSERT_TRUE(added) << added.error();
  auto host = std::make_unique<zentimo::testing::FakeTrayHost>();
  ASSERT_TRUE(probe::wait_until([&] { return host->owned(); }));
  auto status = run_shell({.drive = [&](platform::App& app) { drive(app, cloud, host); }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace zentimo::shell
