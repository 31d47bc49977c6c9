/*
 * Delivers reminder notifications and the reminder sound, and keeps a record of the last attempt
 * for the diagnostics payload. Each sending path reads the clock once for the attempt time. Once
 * the outcome is known it calls record_notification_result, which writes the attempt time, the
 * source and either the error or the success times under the diagnostics lock. Posting is
 * asynchronous, so for notifications both the recording and the caller's callback run inside the
 * service's answer. notification_diagnostics_payload copies the record under the same lock and
 * builds JSON with its keys in insertion order.
 */
#include "reminders/notifications.hpp"

namespace zentimo::reminders {

using nlohmann::ordered_json;

// Both permission commands answer "granted" without asking anything.
std::string notification_permission() { return "granted"; }
std::string request_notification_permission() { return "granted"; }

void send_idle_reminder_notification(platform::App& app, const std::string& body, const Clock& clock,
                                     Delivered delivered) {
  send_and_record_idle_reminder_notification(app, body, kTestNotificationSource, clock, std::move(delivered));
}

Result<ordered_json> test_idle_reminder_sound(platform::App& app, const Clock& clock) {
  const std::int64_t attempted_at_ms = clock();
  // The sound test posts no notification. It starts from a success, and only a failure to start
  // the sound player turns it into an error.
  Result<NotificationDeliveryOutcome> result = NotificationDeliveryOutcome{app.identifier(), true};
  if (auto played = play_idle_reminder_sound(app); !played) result = fail(played.error());
  // Recording happens before the early return, so a failed sound test still leaves its error and
  // the "test-sound" source in the diagnostics.
  record_notification_result(app, kTestSoundSource, attempted_at_ms, result, clock);
  if (!result) return fail(result.error());
  return notification_diagnostics_payload(app);
}

void send_and_record_idle_reminder_notification(platform::App& app, const std::string& body, const std::string& source,
                                                const Clock& clock, Delivered delivered) {
  // Read before posting, so the recorded attempt time is when the send began, not when the service
  // answered; a held answer still records 1000 in the tests.
  const std::int64_t attempted_at_ms = clock();
  const std::string& identifier = app.identifier();
  auto& service = app.notifications();
  // The identifier is handed to the service on every send, before posting.
  service.set_app_identifier(identifier);
  const platform::Notification notification{
      .title = kNotificationTitle, .body = body, .default_sound = true, .wait_for_response = false};
  // The answer can come after this function has returned, so source, the attempt time, the clock
  // and the callback are captured by value; app is captured by reference and must outlive the
  // answer.
  service.post(notification, [&app, source, attempted_at_ms, clock, delivered = std::move(delivered)](Result<> posted) {
    Result<NotificationDeliveryOutcome> result = NotificationDeliveryOutcome{app.identifier(), true};
    // A failed post skips the sound entirely. A good post whose sound player fails to start still
    // counts as a failure.
    if (!posted) result = fail(posted.error());
    else if (auto played = play_idle_reminder_sound(app); !played) result = fail(played.error());
    record_notification_result(app, source, attempted_at_ms, result, clock);
    // The caller learns only success or the error text; the outcome's identifier and sound flag go
    // only into the diagnostics.
    delivered(result ? Result<>() : Result<>(fail(result.error())));
  });
}

Result<> play_idle_reminder_sound(platform::App& app) {
  const auto& desktop = app.desktop();
  return app.start_program({std::string(desktop.sound_player), std::string(desktop.reminder_sound)});
}

void record_notification_result(platform::App& app, const std::string& source, std::int64_t attempted_at_ms,
                                const Result<NotificationDeliveryOutcome>& result, const Clock& clock) {
  // lock() answers empty when the lock is damaged, and then nothing is recorded and no error is
  // reported.
  auto diagnostics = app.state<NativeNotificationDiagnosticsState>().diagnostics.lock();
  if (!diagnostics) return;
  (*diagnostics)->last_attempt_at_ms = attempted_at_ms;
  (*diagnostics)->last_source = source;
  if (!result) {
    (*diagnostics)->last_error = result.error();
    return;
  }
  (*diagnostics)->last_success_at_ms = clock();
  (*diagnostics)->last_error.reset();
  (*diagnostics)->bundle_identifier = result->bundle_identifier;
  if (result->sound_played) (*diagnostics)->last_sound_at_ms = clock();
}

namespace {
template <class T>
ordered_json or_null(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}
}  // namespace

Result<ordered_json> notification_diagnostics_payload(platform::App& app) {
  auto& state = app.state<NativeNotificationDiagnosticsState>();
  NativeNotificationDiagnostics copy;
  {
    auto diagnostics = state.diagnostics.lock();
    if (!diagnostics) return fail(kPoisonedLock);
    // The record is copied so that the lock is released before the JSON is built.
    copy = **diagnostics;
  }
  ordered_json payload;
  payload["platform"] = app.desktop().platform_label;
  // Until a success has stored an identifier, the application's current one is reported.
  payload["bundleIdentifier"] = copy.bundle_identifier.value_or(app.identifier());
  payload["soundPath"] = app.desktop().reminder_sound;
  payload["lastAttemptAtMs"] = or_null(copy.last_attempt_at_ms);
  payload["lastSuccessAtMs"] = or_null(copy.last_success_at_ms);
  payload["lastSoundAtMs"] = or_null(copy.last_sound_at_ms);
  payload["lastError"] = or_null(copy.last_error);
  payload["lastSource"] = or_null(copy.last_source);
  return payload;
}

}  // namespace zentimo::reminders
