/*
 * Decides when the idle reminder falls due. arm_idle_reminder runs on each push and either clears
 * the schedule or sets the idle start and the due time. take_due_idle_reminder runs on each
 * wake-up; once the due time has passed, it moves the due time one repeat interval past the
 * current reading. Both recheck reminder_armed, and all times saturate at the int64 maximum
 * instead of overflowing.
 */
#include "reminders/reminder_schedule.hpp"

#include <limits>
#include <utility>

namespace zentimo::reminders {

namespace {

// `from_ms` + `minutes` minutes, held at the largest time instead of overflowing.
std::int64_t minutes_after(std::int64_t from_ms, std::int64_t minutes) {
  std::int64_t span = 0;
  std::int64_t at = 0;
  // Either step can overflow; huge minute counts then pin the time at the maximum, as with minutes
  // equal to the int64 maximum.
  if (__builtin_mul_overflow(minutes, std::int64_t{60000}, &span) || __builtin_add_overflow(from_ms, span, &at))
    return std::numeric_limits<std::int64_t>::max();
  return at;
}

// Names must match exactly; "none" and "other" have no entry and are handled by the callers below.
constexpr std::pair<TimerKind, std::string_view> kKindNames[] = {
    {TimerKind::idle, "idle"}, {TimerKind::running, "running"}, {TimerKind::paused, "paused"}};

}  // namespace

TimerKind parse_timer_kind(std::string_view name) {
  // The match is case-sensitive and exact, so "Idle" and "idle " both parse as other.
  if (name.empty()) return TimerKind::none;
  for (const auto& [kind, known] : kKindNames)
    if (name == known) return kind;
  return TimerKind::other;
}

std::string_view timer_kind_name(TimerKind kind) {
  for (const auto& [known, name] : kKindNames)
    if (kind == known) return name;
  return kind == TimerKind::none ? "" : "other";
}

bool reminder_armed(TimerKind timer_kind, const NativeReminderState& reminder) {
  return timer_kind == TimerKind::idle && reminder.enabled && reminder.system_notifications &&
         reminder.notification_permission == "granted" && reminder.after_minutes >= 1 &&
         reminder.repeat_minutes >= 1;
}

void arm_idle_reminder(ReminderSchedule& schedule, TimerKind old_kind, const NativeReminderState& old_reminder,
                       TimerKind pushed_kind, const NativeReminderState& pushed_reminder, std::int64_t now_ms) {
  if (!reminder_armed(pushed_kind, pushed_reminder)) {
    schedule = {};
    return;
  }
  const bool was_idle = old_kind == TimerKind::idle;
  // Staying idle keeps the original idle start, so a repeated push does not restart the count;
  // entering idle, or re-arming after a disarm cleared the schedule, starts it at now_ms.
  if (!was_idle || !schedule.idle_since_ms) schedule.idle_since_ms = now_ms;
  // Changed preferences re-derive the due time from the idle start. Dropping after_minutes from 10
  // to 3 at T+5 min gives T+3 min, already past, so the next wake-up sends it.
  if (!was_idle || old_reminder != pushed_reminder || !schedule.next_reminder_at_ms)
    schedule.next_reminder_at_ms = minutes_after(*schedule.idle_since_ms, pushed_reminder.after_minutes);
}

bool take_due_idle_reminder(ReminderSchedule& schedule, TimerKind timer_kind,
                            const NativeReminderState& reminder, std::int64_t now_ms) {
  if (!reminder_armed(timer_kind, reminder) || !schedule.next_reminder_at_ms || now_ms < *schedule.next_reminder_at_ms)
    return false;
  // Counted from now_ms, not from the missed due time. Waking at T+180 min after a long sleep with
  // a 30-minute repeat sends once and next falls due at T+210 min.
  schedule.next_reminder_at_ms = minutes_after(now_ms, reminder.repeat_minutes);
  return true;
}

}  // namespace zentimo::reminders
