#pragma once
// The native idle reminder's schedule: armed by the tray pushes, checked on every ticker wake-up,
// both under the ticker lock. Pure: the callers pass the clock reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentimo::reminders {

// The timer's kind as a tray push names it, parsed once where the push arrives: `none` before the
// first push, `other` for a name this shell does not know (neither idle, running nor paused).
enum class TimerKind { none, idle, running, paused, other };
TimerKind parse_timer_kind(std::string_view name);
// The page's name of the kind: "idle", "running", "paused"; "" for none, "other" for other.
std::string_view timer_kind_name(TimerKind kind);

// The reminder preferences and the page's notification permission, as each tray push carries them.
struct NativeReminderState {
  bool enabled = false;
  bool system_notifications = false;
  std::string notification_permission;
  std::int64_t after_minutes = 10;
  std::int64_t repeat_minutes = 30;
  bool operator==(const NativeReminderState&) const = default;

  // The value of a push that carries no reminder at all.
  static NativeReminderState absent() {
    NativeReminderState state;
    state.notification_permission = "unsupported";
    return state;
  }
};

// Both empty while disarmed, both set while armed.
struct ReminderSchedule {
  std::optional<std::int64_t> idle_since_ms;
  std::optional<std::int64_t> next_reminder_at_ms;
  bool operator==(const ReminderSchedule&) const = default;
};

// Idle, reminders and system notifications on, permission granted, both intervals at least a minute.
bool reminder_armed(TimerKind timer_kind, const NativeReminderState& reminder);

// On a push: `old_*` are the kind and reminder stored before it.
void arm_idle_reminder(ReminderSchedule& schedule, TimerKind old_kind, const NativeReminderState& old_reminder,
                       TimerKind pushed_kind, const NativeReminderState& pushed_reminder, std::int64_t now_ms);

// On a wake-up: true when the reminder is due, and then the next one is `repeatMinutes` after `now_ms`
// (missed repeats are not made up).
bool take_due_idle_reminder(ReminderSchedule& schedule, TimerKind timer_kind,
                            const NativeReminderState& reminder, std::int64_t now_ms);

}  // namespace zentimo::reminders
