/*
 * Tests the pure reminder schedule. It checks timer-kind names and every condition for arming,
 * then drives a Timeline that replays pushes and once-a-second wake-ups. Each Timeline test traces
 * which minutes after T a reminder goes out: repeats, restarts, preference changes, long sleeps
 * and saturating intervals.
 */
#include "reminders/reminder_schedule.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zentimo::reminders {
namespace {

// T is an arbitrary epoch-milliseconds start; kMinute converts minutes to the schedule's
// milliseconds.
constexpr std::int64_t T = 1'700'000'000'000;
constexpr std::int64_t kMinute = 60'000;

// A reminder that passes every arming check, with the two intervals adjustable.
NativeReminderState on(std::int64_t after = 10, std::int64_t repeat = 30) {
  return {.enabled = true,
          .system_notifications = true,
          .notification_permission = "granted",
          .after_minutes = after,
          .repeat_minutes = repeat};
}

TEST(TimerKind, ParsedByExactNameAndNamedBack) {
  const std::pair<std::string_view, TimerKind> cases[] = {
      {"", TimerKind::none},          {"idle", TimerKind::idle},      {"running", TimerKind::running},
      {"paused", TimerKind::paused},  {"stopped", TimerKind::other},  {"Idle", TimerKind::other},
      {"idle ", TimerKind::other},    {"other", TimerKind::other},
  };
  for (const auto& [name, kind] : cases) {
    EXPECT_EQ(parse_timer_kind(name), kind) << name;
    // "other" is skipped here because it parses back from several names; its own name is checked
    // below.
    if (kind != TimerKind::other) {
      EXPECT_EQ(timer_kind_name(kind), name);
    }
  }
  EXPECT_EQ(timer_kind_name(TimerKind::other), "other");
}

TEST(IdleReminder, ArmedOnlyWhenIdleAndEverythingAllowsIt) {
  // Builds a fully enabled reminder with one field changed by change.
  auto with = [](auto change) {
    auto reminder = on();
    change(reminder);
    return reminder;
  };
  struct Case {
    const char* name;
    const char* kind;
    NativeReminderState reminder;
    bool armed;
  };
  const Case cases[] = {
      {"all on", "idle", on(), true},
      {"one-minute intervals", "idle", on(1, 1), true},
      {"running", "running", on(), false},
      {"paused", "paused", on(), false},
      {"kind before the first push", "", on(), false},
      {"disabled", "idle", with([](auto& r) { r.enabled = false; }), false},
      {"system notifications off", "idle", with([](auto& r) { r.system_notifications = false; }), false},
      {"permission default", "idle", with([](auto& r) { r.notification_permission = "default"; }), false},
      {"permission denied", "idle", with([](auto& r) { r.notification_permission = "denied"; }), false},
      {"permission unsupported", "idle", with([](auto& r) { r.notification_permission = "unsupported"; }), false},
      {"permission empty", "idle", with([](auto& r) { r.notification_permission = ""; }), false},
      {"after 0", "idle", on(0, 30), false},
      {"repeat 0", "idle", on(10, 0), false},
      {"negative after", "idle", on(-5, 30), false},
      {"negative repeat", "idle", on(10, -1), false},
      {"absent reminder", "idle", NativeReminderState::absent(), false},
  };
  // Kinds go through parse_timer_kind, so "" stands for the kind before any push.
  for (const auto& c : cases) EXPECT_EQ(reminder_armed(parse_timer_kind(c.kind), c.reminder), c.armed) << c.name;
}

// A schedule driven the way the intake and the ticker drive it: pushes store the state after
// arming, wake-ups come once a second unless the machine sleeps.
struct Timeline {
  ReminderSchedule record;
  TimerKind kind = TimerKind::none;
  // Starts as the value of a push carrying no reminder, and is replaced after each push is armed.
  NativeReminderState reminder = NativeReminderState::absent();
  std::int64_t now = T;
  // Minute indices after T, floored, so a reminder at T+20 min+1 s shows as 20.
  std::vector<std::int64_t> sent;  // minutes after T, rounded down

  void push(const char* pushed_kind, const NativeReminderState& pushed) {
    // Arms against the kind and reminder stored before this push, then stores the pushed ones, as
    // the real intake does.
    arm_idle_reminder(record, kind, reminder, parse_timer_kind(pushed_kind), pushed, now);
    kind = parse_timer_kind(pushed_kind);
    reminder = pushed;
  }
  void run_until(std::int64_t minutes) {
    while (now < T + minutes * kMinute) {
      // Advances one second before checking, so the first check happens one second after the
      // current time.
      now += 1000;
      if (take_due_idle_reminder(record, kind, reminder, now)) sent.push_back((now - T) / kMinute);
    }
  }
  // Jumps the clock without any wake-ups in between.
  void sleep_until(std::int64_t minutes) { now = T + minutes * kMinute; }
};

TEST(IdleReminder, ScheduleOfPushes) {
  Timeline line;
  line.push("idle", on(10));
  EXPECT_EQ(line.record.idle_since_ms, T);
  EXPECT_EQ(line.record.next_reminder_at_ms, T + 10 * kMinute);

  line.now = T + 5 * kMinute;  // the same push again changes nothing
  line.push("idle", on(10));
  EXPECT_EQ(line.record.idle_since_ms, T);
  EXPECT_EQ(line.record.next_reminder_at_ms, T + 10 * kMinute);

  // Due time re-derived from the unchanged idle start T gives T+3 min, earlier than now.
  line.push("idle", on(3));  // re-derived from the same idle start, already past
  EXPECT_EQ(line.record.idle_since_ms, T);
  EXPECT_EQ(line.record.next_reminder_at_ms, T + 3 * kMinute);

  line.push("running", on(3));
  EXPECT_EQ(line.record.idle_since_ms, std::nullopt);
  EXPECT_EQ(line.record.next_reminder_at_ms, std::nullopt);

  // Running cleared the schedule, so idle at T+7 min starts a new count: due at T+10 min.
  line.now = T + 7 * kMinute;  // idle again: a new idle start
  line.push("idle", on(3));
  EXPECT_EQ(line.record.idle_since_ms, T + 7 * kMinute);
  EXPECT_EQ(line.record.next_reminder_at_ms, T + 10 * kMinute);

  // after 0 fails reminder_armed, so the schedule is cleared.
  line.push("idle", on(0));
  EXPECT_EQ(line.record.idle_since_ms, std::nullopt);
  EXPECT_EQ(line.record.next_reminder_at_ms, std::nullopt);
}

TEST(IdleReminder, StaysIdleForAnHourAndAQuarter) {
  Timeline line;
  line.push("idle", on(10, 30));
  line.run_until(75);
  // First at T+10, then every 30 minutes from each send: 40 and 70.
  EXPECT_EQ(line.sent, (std::vector<std::int64_t>{10, 40, 70}));
}

TEST(IdleReminder, StartedAndStoppedAgainCountsFromTheStop) {
  Timeline line;
  line.push("idle", on(10, 30));
  line.run_until(5);
  line.push("running", on(10, 30));
  line.run_until(8);
  line.push("idle", on(10, 30));
  line.run_until(19);
  // Running at minute 5 clears the schedule; idle again at minute 8 with a 10-minute delay gives
  // minute 18.
  EXPECT_EQ(line.sent, (std::vector<std::int64_t>{18}));
}

TEST(IdleReminder, ShorterDelayWhileIdleFiresAtTheNextWakeUp) {
  Timeline line;
  line.push("idle", on(30, 30));
  line.run_until(20);
  line.push("idle", on(10, 30));
  line.run_until(21);
  ASSERT_EQ(line.sent, (std::vector<std::int64_t>{20}));
  // The send happened at the first wake-up, T+20 min+1 s, and the repeat counts from that reading.
  EXPECT_EQ(line.record.next_reminder_at_ms, T + 20 * kMinute + 1000 + 30 * kMinute);
}

TEST(IdleReminder, NotificationsOffAndOnAgainRestartsTheCount) {
  Timeline line;
  line.push("idle", on(10, 30));
  line.run_until(5);
  auto off = on(10, 30);
  off.system_notifications = false;
  line.push("idle", off);
  line.push("idle", on(10, 30));
  line.run_until(16);
  // Turning notifications off at minute 5 clears the schedule. Turning them on again starts a new
  // idle time at 5, so the reminder is due at 15.
  EXPECT_EQ(line.sent, (std::vector<std::int64_t>{15}));
}

// None of these permissions is "granted", and repeat 0 fails the one-minute check, so nothing is
// ever armed.
TEST(IdleReminder, NeverSentWhenDisarmed) {
  for (const char* permission : {"default", "denied", "unsupported"}) {
    Timeline line;
    auto reminder = on(1, 1);
    reminder.notification_permission = permission;
    line.push("idle", reminder);
    line.run_until(120);
    EXPECT_TRUE(line.sent.empty()) << permission;
  }
  Timeline repeat_zero;
  repeat_zero.push("idle", on(1, 0));
  repeat_zero.run_until(120);
  EXPECT_TRUE(repeat_zero.sent.empty());
}

TEST(IdleReminder, LongSleepGivesOneReminderThenTheRhythm) {
  Timeline line;
  line.push("idle", on(10, 30));
  line.run_until(5);
  line.sleep_until(180);
  line.run_until(211);
  // One reminder on the first wake-up after the sleep (minute 180 plus one second), then the next
  // 30 minutes later at 210.
  EXPECT_EQ(line.sent, (std::vector<std::int64_t>{180, 210}));
}

TEST(IdleReminder, HugeIntervalsStayAtTheLatestTime) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  Timeline line;
  // 60000 times the maximum overflows, so the due time saturates at the maximum.
  line.push("idle", on(kMax, kMax));
  EXPECT_EQ(line.record.next_reminder_at_ms, kMax);
  // Forces a due time so the repeat path is exercised with the same saturating interval.
  line.record.next_reminder_at_ms = T;
  EXPECT_TRUE(take_due_idle_reminder(line.record, line.kind, line.reminder, T));
  EXPECT_EQ(line.record.next_reminder_at_ms, kMax);
}

}  // namespace
}  // namespace zentimo::reminders
