#include "shell/away.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <nlohmann/json.hpp>

#include "platform/fake/fake_app.hpp"
#include "platform/wait.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/config.hpp"
#include "shell/page_events.hpp"
#include "shell/startup.hpp"

namespace zentimo::shell {
namespace {

using platform::fake::FakeApp;
using Signals = std::vector<IdleSignal>;

constexpr std::int64_t T = 1'700'000'000'000;
constexpr std::int64_t kMinute = 60'000;

TEST(AwayTracker, SleepIsToldOnWakingWithTheMomentBeforeIt) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> locked_at, asleep_at;
    std::int64_t woke_at;
    Signals expected;
  };
  for (const auto& c : std::vector<Case>{
           {"ten minutes asleep", std::nullopt, T, T + 10 * kMinute, {{"sleep", T}, {"wake", T + 10 * kMinute}}},
           {"a heartbeat gap asleep", std::nullopt, T, T + kMinute, {{"sleep", T}, {"wake", T + kMinute}}},
           {"an aborted suspend", std::nullopt, T, T + 5'000, {{"wake", T + 5'000}}},
           {"a wake never announced", std::nullopt, std::nullopt, T, {{"wake", T}}},
           {"locked before sleeping", T - 30'000, T, T + 10 * kMinute, {{"sleep", T - 30'000}, {"wake", T + 10 * kMinute}}},
       }) {
    SCOPED_TRACE(c.name);
    AwayTracker tracker;
    if (c.locked_at) {
      EXPECT_EQ(tracker.lock(true, *c.locked_at, kMinute), std::nullopt);
    }
    if (c.asleep_at) {
      EXPECT_EQ(tracker.sleep(true, *c.asleep_at), Signals{});
    }
    EXPECT_EQ(tracker.sleep(false, c.woke_at), c.expected);
  }
}

TEST(AwayTracker, ATickerGapIsTheSleepAnnouncedBeforeIt) {
  AwayTracker tracker;
  EXPECT_FALSE(tracker.gap_is_sleep(T)) << "no sleep announced: a gap is a heartbeat gap";
  (void)tracker.sleep(true, T);
  EXPECT_TRUE(tracker.gap_is_sleep(T - 900)) << "the last tick came just before the announcement";
  EXPECT_TRUE(tracker.gap_is_sleep(T + 400));
  EXPECT_FALSE(tracker.gap_is_sleep(T - 10'000)) << "stalled long before the sleep";
  (void)tracker.sleep(false, T + 10 * kMinute);
  EXPECT_TRUE(tracker.gap_is_sleep(T + 400)) << "the ticker noticed the gap after the wake was told";
  EXPECT_FALSE(tracker.gap_is_sleep(T + 11 * kMinute)) << "a later gap is a gap of its own";
}

TEST(AwayTracker, ALockCountsWhenItLastedTheThreshold) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> locks;
    std::int64_t unlocked_at;
    std::optional<IdleSignal> expected;
  };
  for (const auto& c : std::vector<Case>{
           {"a coffee", {T}, T + kMinute - 1, std::nullopt},
           {"the threshold", {T}, T + kMinute, IdleSignal{"screen-lock", T}},
           {"told twice, the first counts", {T, T + 20'000}, T + 70'000, IdleSignal{"screen-lock", T}},
           {"an unlock without a lock", {}, T, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    AwayTracker tracker;
    for (auto at : c.locks) EXPECT_EQ(tracker.lock(true, at, kMinute), std::nullopt);
    EXPECT_EQ(tracker.lock(false, c.unlocked_at, kMinute), c.expected);
    EXPECT_EQ(tracker.lock(false, c.unlocked_at + kMinute, kMinute), std::nullopt) << "told once";
  }
}

TEST(InputIdleTracker, OneSignalPerAbsenceAtTheLastInput) {
  InputIdleTracker tracker;
  const std::int64_t threshold = 10 * kMinute;
  struct Step {
    std::int64_t idle_ms, now_ms;
    std::optional<IdleSignal> signal;
    std::int64_t next_in_ms;
  };
  for (const auto& [idle, now, signal, next] : std::vector<Step>{
           {0, T, std::nullopt, kInputIdlePollMs},                              // far from the threshold
           {threshold - 5'000, T, std::nullopt, 5'000},                         // near: asked again then
           {threshold - 10, T, std::nullopt, kInputIdleSoonestPollMs},          // never busier than this
           {threshold, T, IdleSignal{"input-idle", T - threshold}, kInputIdlePollMs},
           {threshold + 12'000, T + 12'000, std::nullopt, kInputIdlePollMs},    // the same absence
           {threshold + 2 * kMinute, T + 2 * kMinute + 300, std::nullopt, kInputIdlePollMs},
           {3'000, T + 20 * kMinute, std::nullopt, kInputIdlePollMs},           // back at the keyboard
           {threshold, T + 40 * kMinute, IdleSignal{"input-idle", T + 30 * kMinute}, kInputIdlePollMs},
       }) {
    const auto poll = tracker.polled(idle, now, threshold);
    EXPECT_EQ(poll.signal, signal) << idle;
    EXPECT_EQ(poll.next_in_ms, next) << idle;
  }
}

TEST(InputIdle, IsWatchedOnlyWhileATimerRunsAndThePageAsks) {
  for (const auto& [kind, asked, watched] : std::vector<std::tuple<tray::TimerKind, bool, bool>>{
           {tray::TimerKind::running, true, true},
           {tray::TimerKind::running, false, false},
           {tray::TimerKind::paused, true, false},
           {tray::TimerKind::idle, true, false},
           {tray::TimerKind::none, true, false},
       }) {
    tray::TrayState state;
    state.timer_kind = kind;
    state.input_idle = asked;
    EXPECT_EQ(watches_input_idle(state), watched) << reminders::timer_kind_name(kind) << asked;
  }
  tray::TrayState state;
  state.idle_threshold_minutes = 3;
  EXPECT_EQ(away_threshold_ms(state, std::nullopt), 3 * kMinute);
  EXPECT_EQ(away_threshold_ms(state, 4'000), 4'000);
}

// The shell started on the fake window shell, its clock moved by the test.
class AwayShellTest : public ::testing::Test {
 protected:
  AwayShellTest() { register_state_objects(app); }
  ~AwayShellTest() override { app.stop_threads(); }
  void start() {
    auto status = app.run([this](platform::App& app) { return start_shell(app, clock); });
    ASSERT_TRUE(status) << status.error();
  }
  std::string command(std::string_view name, std::string_view args) {
    std::string answer;
    bridge::invoke_command(app, clock, name, args, [&](Result<std::string> value) { answer = value ? *value : value.error(); });
    return answer;
  }
  void push(const char* kind, bool input_idle, int threshold_minutes = 1) {
    nlohmann::json state = {{"timerKind", kind},          {"customers", nlohmann::json::array()},
                            {"startedAtMs", T - kMinute}, {"accumulatedMs", 0},
                            {"inputIdle", input_idle},    {"idleThresholdMinutes", threshold_minutes}};
    ASSERT_EQ(command("set_tray_state", nlohmann::json{{"state", state}}.dump()), "null");
  }
  bool sent(std::string_view type, std::int64_t at) {
    const auto scripts = app.fake_window(kMainWindow)->scripts();
    return std::ranges::count(scripts, system_idle_signal_script(type, at)) == 1;
  }
  bool sent_any(std::string_view type) {
    for (const auto& script : app.fake_window(kMainWindow)->scripts())
      if (script.find(json_string(type)) != std::string::npos) return true;
    return false;
  }
  std::atomic<std::int64_t> now{T};
  Clock clock = [this] { return now.load(); };
  FakeApp app{shell_config(nullptr)};
};

TEST_F(AwayShellTest, SleepAndLockFromTheDesktopReachThePage) {
  start();
  const auto calls = app.calls();
  EXPECT_NE(std::ranges::find(calls, "app: watch_away"), calls.end());
  push("running", false, 1);

  app.sleep(true);
  heartbeat_gap(app, T - 500);  // the ticker wakes up first after the sleep
  now = T + 5 * kMinute;
  app.sleep(false);
  EXPECT_TRUE(sent("sleep", T));
  EXPECT_TRUE(sent("wake", T + 5 * kMinute));
  EXPECT_FALSE(sent_any("heartbeat-gap")) << "the gap was the sleep";
  heartbeat_gap(app, T + 6 * kMinute);
  EXPECT_TRUE(sent("heartbeat-gap", T + 6 * kMinute)) << "a gap without a sleep announced";

  now = T + 10 * kMinute;
  app.lock(true);
  now += kMinute - 1;
  app.lock(false);
  EXPECT_FALSE(sent_any("screen-lock")) << "shorter than the page's threshold of one minute";
  app.lock(true);
  now += kMinute;
  app.lock(false);
  EXPECT_TRUE(sent("screen-lock", T + 11 * kMinute - 1));
}

TEST_F(AwayShellTest, InputIdleFromTheDesktopStopsAtTheLastInput) {
  start();
  EXPECT_TRUE(platform::wait_until([&] { return command("input_idle_support", "{}") == R"("available")"; },
                                   std::chrono::seconds(10)));
  push("running", true, 1);
  app.input_idle_ms = 45'000;
  ASSERT_TRUE(platform::wait_until([&] { return app.input_idle_queries > 0; }, std::chrono::seconds(10)));
  app.input_idle_ms = kMinute + 2'000;
  push("running", true, 1);  // any push looks again at once
  // Input from before the timer's start says nothing about it: the last input is the start at the earliest.
  EXPECT_TRUE(platform::wait_until([&] { return sent_any("input-idle"); }, std::chrono::seconds(10)));
  EXPECT_TRUE(sent("input-idle", T - kMinute)) << testing::PrintToString(app.fake_window(kMainWindow)->scripts());
}

TEST_F(AwayShellTest, ADesktopWithoutInputIdleSaysSo) {
  app.input_idle_missing = "no X display; no session bus";
  start();
  ASSERT_TRUE(platform::wait_until([&] { return command("input_idle_support", "{}") == R"("unavailable")"; },
                                   std::chrono::seconds(10)));
  push("running", true, 1);
  EXPECT_EQ(app.input_idle_queries, 0);
}

}  // namespace
}  // namespace zentimo::shell
