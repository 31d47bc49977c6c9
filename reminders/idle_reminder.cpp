/*
 * Sends the shell's idle reminder through the shared notification path under its own source,
 * ignoring the delivery outcome.
 */
#include "reminders/idle_reminder.hpp"

#include "reminders/notifications.hpp"

namespace zentimo::reminders {

void send_idle_reminder(platform::App& app, const Clock& clock) {
  send_and_record_idle_reminder_notification(app, kIdleReminderBody, kIdleReminderSource, clock, [](Result<>) {});
}

}  // namespace zentimo::reminders
