#pragma once
// System notifications, the reminder sound and the diagnostics of the last delivery attempt.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"
#include "platform/locked.hpp"
#include "platform/platform.hpp"

namespace zentimo::reminders {

inline constexpr const char* kNotificationTitle = "Zentimo";
inline constexpr const char* kTestNotificationSource = "test-notification";
inline constexpr const char* kTestSoundSource = "test-sound";

struct NativeNotificationDiagnostics {
  std::optional<std::int64_t> last_attempt_at_ms;
  std::optional<std::int64_t> last_success_at_ms;
  std::optional<std::int64_t> last_sound_at_ms;
  std::optional<std::string> last_error;
  std::optional<std::string> last_source;
  std::optional<std::string> bundle_identifier;
};

// Registered state object.
struct NativeNotificationDiagnosticsState {
  Locked<NativeNotificationDiagnostics> diagnostics;
};

// One successful delivery.
struct NotificationDeliveryOutcome {
  std::string bundle_identifier;
  bool sound_played = false;
};

// Told the outcome of a delivery once the notification service has answered (or failed to).
using Delivered = std::function<void(Result<>)>;

// The bridge commands of this area. Payloads are NotificationDiagnosticsPayload objects with their
// keys in the fixed order (nlohmann::ordered_json).
std::string notification_permission();          // "granted"
std::string request_notification_permission();  // "granted"
void send_idle_reminder_notification(platform::App& app, const std::string& body, const Clock& clock,
                                     Delivered delivered);
Result<nlohmann::ordered_json> test_idle_reminder_sound(platform::App& app, const Clock& clock);

// Posts one notification under the application identifier; when the service has accepted it,
// plays the reminder sound; then records the attempt under `source` and tells `delivered`. Any
// thread; never waits for the service.
void send_and_record_idle_reminder_notification(platform::App& app, const std::string& body, const std::string& source,
                                                const Clock& clock, Delivered delivered);

// Starts the desktop's sound player without waiting for it.
Result<> play_idle_reminder_sound(platform::App& app);

// Skipped silently when the diagnostics lock is damaged.
void record_notification_result(platform::App& app, const std::string& source, std::int64_t attempted_at_ms,
                                const Result<NotificationDeliveryOutcome>& result, const Clock& clock);

Result<nlohmann::ordered_json> notification_diagnostics_payload(platform::App& app);

}  // namespace zentimo::reminders
