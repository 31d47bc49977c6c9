#include "tray/ticker.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tray/tests/tray_fixture.hpp"

namespace zentimo::tray {
namespace {

using namespace testing;

TrayTickerInner record_of(std::string kind, std::string name = "Acme", std::optional<std::string> active = "c1") {
  TrayTickerInner record;
  record.state.timer_kind = reminders::parse_timer_kind(kind);
  record.state.customers = {{"c1", std::move(name), true}};
  record.state.active_customer_id = std::move(active);
  return record;
}

TrayTickerInner running_since(std::int64_t started_at_ms, std::string name = "Acme") {
  auto record = record_of("running", std::move(name));
  record.state.started_at_ms = started_at_ms;
  return record;
}

TrayTickerInner paused_at(std::int64_t accumulated_ms, std::optional<std::string> active = "c1") {
  auto record = record_of("paused", "Acme", std::move(active));
  record.state.accumulated_ms = accumulated_ms;
  return record;
}

TEST(TrayTitle, FromRecordAndClock) {
  auto unmatched = running_since(T);
  unmatched.state.active_customer_id = "c9";
  auto no_active = running_since(T);
  no_active.state.active_customer_id.reset();
  auto twice = running_since(T);
  twice.state.customers.insert(twice.state.customers.begin(), {"c1", "First", false});
  auto running_without_start = record_of("running");

  struct Case {
    const char* name;
    TrayTickerInner record;
    std::int64_t now;
    std::string title;
  };
  const Case cases[] = {
      {"running", running_since(T), T + 3'723'900, "01:02:03 Acme"},
      {"paused", paused_at(45'000, std::nullopt), T, "⏸ 00:00:45"},
      {"paused with a name", paused_at(61'999), T, "⏸ 00:01:01 Acme"},
      {"start in the future", running_since(T + 5000), T, "00:00:00 Acme"},
      {"negative pause", paused_at(-45'000), T, "⏸ 00:00:00 Acme"},
      {"under a second below zero", paused_at(-999), T, "⏸ 00:00:00 Acme"},
      {"hours not capped", paused_at(100 * 3'600'000), T, "⏸ 100:00:00 Acme"},
      {"customer not in the list", unmatched, T, "00:00:00"},
      {"no active customer", no_active, T, "00:00:00"},
      {"first match wins", twice, T, "00:00:00 First"},
      {"idle", record_of("idle"), T, ""},
      {"before the first push", TrayTickerInner{}, T, ""},
      {"unknown kind", record_of("Running"), T, ""},
      {"running without a start", running_without_start, T, ""},
      {"18 letters whole", running_since(T, "ABCDEFGHIJKLMNOPQR"), T, "00:00:00 ABCDEFGHIJKLMNOPQR"},
      {"19 letters cut", running_since(T, "ABCDEFGHIJKLMNOPQRS"), T, "00:00:00 ABCDEFGHIJKLMNOPQR..."},
      {"20 letters cut", running_since(T, "ABCDEFGHIJKLMNOPQRST"), T, "00:00:00 ABCDEFGHIJKLMNOPQR..."},
      {"18 accented letters whole", running_since(T, "ÄÖÜäöüÉÈÊéèêÀÁÂàáâ"), T, "00:00:00 ÄÖÜäöüÉÈÊéèêÀÁÂàáâ"},
      {"multi-byte letters cut between characters", running_since(T, "Zürich Ärztehaus Süd"), T,
       "00:00:00 Zürich Ärztehaus S..."},
      {"four-byte characters", running_since(T, "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"), T,
       "00:00:00 😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀..."},
      {"start at the earliest time", running_since(std::numeric_limits<std::int64_t>::min()), T,
       "2562047788015:12:55 Acme"},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_title_value_from(c.record, c.now), c.title) << c.name;
}

struct Ticker : ::testing::Test, TrayFixture {
  std::int64_t last_tick = T;
  void wake_up_at(std::int64_t at) {
    now = at;
    last_tick = tray_ticker_wake_up(app, *ticker->ticker, last_tick, clock, calls);
  }
};

TEST_F(Ticker, SetsTheTitleOnEveryWakeUp) {
  ASSERT_TRUE(set_tray_state(app, running_state(T), clock));
  wake_up_at(T + 1 * kSecond);
  wake_up_at(T + 2 * kSecond);
  EXPECT_EQ(tray()->title(), "00:00:02 Acme");
  ASSERT_TRUE(set_tray_state(app, idle_state(NativeReminderState::absent()), clock));
  wake_up_at(T + 3 * kSecond);
  wake_up_at(T + 4 * kSecond);  // unchanged, set all the same
  EXPECT_EQ(tray()->title(), "");
  EXPECT_EQ(tray()->title_sets(), 6);
  EXPECT_EQ(last_tick, T + 4 * kSecond);
}

TEST_F(Ticker, HeartbeatGapOfAMinuteOrMoreSignalsOnce) {
  wake_up_at(T + 59 * kSecond);
  EXPECT_TRUE(gaps.empty());
  wake_up_at(T + 119 * kSecond);  // exactly 60 s after the last wake-up
  wake_up_at(T + 120 * kSecond);
  wake_up_at(T + 720 * kSecond);  // ten minutes asleep
  wake_up_at(T + 721 * kSecond);
  wake_up_at(T + 700 * kSecond);  // the clock went back
  EXPECT_EQ(gaps, (std::vector<std::int64_t>{T + 59 * kSecond, T + 120 * kSecond}));
}

TEST_F(Ticker, SendsTheReminderWhenDueAndOnceAfterALongSleep) {
  ASSERT_TRUE(set_tray_state(app, idle_state(reminder_on(10, 30)), clock));
  for (std::int64_t at = T + kSecond; at <= T + 75 * kMinute; at += kSecond) wake_up_at(at);
  EXPECT_EQ(sent(), (std::vector<std::int64_t>{T + 10 * kMinute, T + 40 * kMinute, T + 70 * kMinute}));
  wake_up_at(T + 300 * kMinute);
  wake_up_at(T + 300 * kMinute + kSecond);
  EXPECT_EQ(sent().size(), 4u);
  EXPECT_EQ(sent().back(), T + 300 * kMinute);
  EXPECT_EQ(record().schedule.next_reminder_at_ms, T + 330 * kMinute);
}

TEST_F(Ticker, ReminderStillGoesOutWithoutTitle) {
  ASSERT_TRUE(set_tray_state(app, idle_state(reminder_on(1, 30)), clock));
  app.failures.fail("tray.set_title", "title refused");
  wake_up_at(T + kMinute);
  EXPECT_EQ(sent().size(), 1u);
}

TEST(TickerWithoutTray, SkipsTheTitleAndStillReminds) {
  TrayFixture fixture(false);
  ASSERT_TRUE(set_tray_state(fixture.app, idle_state(reminder_on(1, 30)), fixture.clock));
  fixture.now = T + kMinute;
  tray_ticker_wake_up(fixture.app, *fixture.ticker->ticker, T + kMinute - kSecond, fixture.clock, fixture.calls);
  EXPECT_EQ(fixture.sent().size(), 1u);
}

TEST_F(Ticker, DamagedLockSkipsTitleAndReminderButNotTheHeartbeat) {
  ASSERT_TRUE(set_tray_state(app, idle_state(reminder_on(1, 30)), clock));
  damage(*ticker->ticker);
  wake_up_at(T + 2 * kMinute);
  EXPECT_EQ(last_tick, T + 2 * kMinute);
  EXPECT_EQ(tray()->title_sets(), 1);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(gaps.size(), 1u);
}

TEST_F(Ticker, LoopStartsFromTheClockAndStopsWhenTheSleepSaysSo) {
  ASSERT_TRUE(set_tray_state(app, running_state(T), clock));
  int wake_ups = 0;
  run_tray_ticker(app, *ticker->ticker, clock, calls, [&] {
    now = now + 61 * kSecond;  // every sleep is a gap
    return ++wake_ups <= 2;
  });
  EXPECT_EQ(tray()->title(), "00:02:02 Acme");
  EXPECT_EQ(gaps, (std::vector<std::int64_t>{T, T + 61 * kSecond}));
}

}  // namespace
}  // namespace zentimo::tray
