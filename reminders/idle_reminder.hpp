#pragma once
// The shell's own idle reminder: armed by the tray pushes, checked on every ticker wake-up.
// Both steps run under the ticker lock; the reminder is sent after it has been released.
#include <cstdint>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/platform.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::reminders {

inline constexpr const char* kIdleReminderBody = "No timer is running. Start one if you are working.";
inline constexpr const char* kIdleReminderSource = "native-idle-reminder";

// Idle, reminders and system notifications on, permission granted, both intervals at least a minute.
bool reminder_armed(std::string_view timer_kind, const tray::NativeReminderState& reminder);

// On a push, before the pushed state is stored: `record` still holds the previous kind and reminder.
// Sets or clears `idle_since_ms` and `next_reminder_at_ms`.
void arm_idle_reminder(tray::TrayTickerInner& record, std::string_view pushed_kind,
                       const tray::NativeReminderState& pushed_reminder, std::int64_t now_ms);

// On a wake-up: true when the reminder is due, and then the next one is `repeatMinutes` after `now_ms`
// (missed repeats are not made up).
bool take_due_idle_reminder(tray::TrayTickerInner& record, std::int64_t now_ms);

// Posts the reminder with its sound and records the attempt; call without holding the ticker lock.
Result<> send_idle_reminder(platform::App& app, const Clock& clock);

}  // namespace zentimo::reminders
