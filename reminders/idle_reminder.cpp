#include "reminders/idle_reminder.hpp"

#include <limits>

#include "reminders/notifications.hpp"

namespace zentimo::reminders {

namespace {

// `from_ms` + `minutes` minutes, held at the largest time instead of overflowing.
std::int64_t minutes_after(std::int64_t from_ms, std::int64_t minutes) {
  std::int64_t span = 0;
  std::int64_t at = 0;
  if (__builtin_mul_overflow(minutes, std::int64_t{60000}, &span) || __builtin_add_overflow(from_ms, span, &at))
    return std::numeric_limits<std::int64_t>::max();
  return at;
}

}  // namespace

bool reminder_armed(std::string_view timer_kind, const tray::NativeReminderState& reminder) {
  return timer_kind == "idle" && reminder.enabled && reminder.system_notifications &&
         reminder.notification_permission == "granted" && reminder.after_minutes >= 1 &&
         reminder.repeat_minutes >= 1;
}

void arm_idle_reminder(tray::TrayTickerInner& record, std::string_view pushed_kind,
                       const tray::NativeReminderState& pushed_reminder, std::int64_t now_ms) {
  if (!reminder_armed(pushed_kind, pushed_reminder)) {
    record.idle_since_ms.reset();
    record.next_reminder_at_ms.reset();
    return;
  }
  const bool was_idle = record.timer_kind == "idle";
  if (!was_idle || !record.idle_since_ms) record.idle_since_ms = now_ms;
  if (!was_idle || record.reminder != pushed_reminder || !record.next_reminder_at_ms)
    record.next_reminder_at_ms = minutes_after(*record.idle_since_ms, pushed_reminder.after_minutes);
}

bool take_due_idle_reminder(tray::TrayTickerInner& record, std::int64_t now_ms) {
  if (!reminder_armed(record.timer_kind, record.reminder) || !record.next_reminder_at_ms ||
      now_ms < *record.next_reminder_at_ms)
    return false;
  record.next_reminder_at_ms = minutes_after(now_ms, record.reminder.repeat_minutes);
  return true;
}

Result<> send_idle_reminder(platform::App& app, const Clock& clock) {
  return send_and_record_idle_reminder_notification(app, kIdleReminderBody, kIdleReminderSource, clock);
}

}  // namespace zentimo::reminders
