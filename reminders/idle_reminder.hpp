#pragma once
// The shell's own idle reminder, sent when its schedule (reminder_schedule.hpp) falls due.
#include "platform/clock.hpp"
#include "platform/platform.hpp"

namespace zentimo::reminders {

inline constexpr const char* kIdleReminderBody = "No timer is running. Start one if you are working.";
inline constexpr const char* kIdleReminderSource = "native-idle-reminder";

// Posts the reminder with its sound and records the attempt when the service has answered. Any
// thread; call without holding the ticker lock.
void send_idle_reminder(platform::App& app, const Clock& clock);

}  // namespace zentimo::reminders
