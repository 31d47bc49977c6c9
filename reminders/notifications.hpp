#pragma once
// System notifications, the reminder sound and the diagnostics of the last delivery attempt.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"
#include "platform/locked.hpp"
#include "platform/platform.hpp"

namespace zentimo::reminders {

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

// The bridge commands of this area. Payloads are NotificationDiagnosticsPayload objects with their
// keys in the fixed order (nlohmann::ordered_json).
std::string notification_permission();          // "granted"
std::string request_notification_permission();  // "granted"
Result<> send_idle_reminder_notification(platform::App& app, const std::string& body, const Clock& clock);
Result<nlohmann::ordered_json> notification_diagnostics(platform::App& app);
Result<nlohmann::ordered_json> test_idle_reminder_sound(platform::App& app, const Clock& clock);

}  // namespace zentimo::reminders
