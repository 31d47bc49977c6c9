#pragma once
// System notifications, the reminder sound and the diagnostics of the last delivery attempt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"
#include "platform/locked.hpp"
#include "platform/platform.hpp"

namespace zentimo::reminders {

// The reminder sound: a player program found on the executable search path, given the sound file
// as its only argument, and the platform label reported in the diagnostics.
inline constexpr std::string_view kMacosSoundPlayer = "afplay";
inline constexpr std::string_view kMacosReminderSoundFile = "/System/Library/Sounds/Blow.aiff";
inline constexpr std::string_view kMacosPlatform = "macos";
inline constexpr std::string_view kLinuxSoundPlayer = "paplay";
inline constexpr std::string_view kLinuxReminderSoundFile = "/usr/share/sounds/freedesktop/stereo/complete.oga";
inline constexpr std::string_view kLinuxPlatform = "linux";
#ifdef __APPLE__
inline constexpr std::string_view kSoundPlayer = kMacosSoundPlayer;
inline constexpr std::string_view kReminderSoundFile = kMacosReminderSoundFile;
inline constexpr std::string_view kPlatform = kMacosPlatform;
#else
inline constexpr std::string_view kSoundPlayer = kLinuxSoundPlayer;
inline constexpr std::string_view kReminderSoundFile = kLinuxReminderSoundFile;
inline constexpr std::string_view kPlatform = kLinuxPlatform;
#endif

inline constexpr const char* kNotificationTitle = "Zentimo";
inline constexpr const char* kTestNotificationSource = "test-notification";
inline constexpr const char* kTestSoundSource = "test-sound";

struct ReminderSound {
  std::string player{kSoundPlayer};
  std::string file{kReminderSoundFile};
};

struct NativeNotificationDiagnostics {
  std::optional<std::int64_t> last_attempt_at_ms;
  std::optional<std::int64_t> last_success_at_ms;
  std::optional<std::int64_t> last_sound_at_ms;
  std::optional<std::string> last_error;
  std::optional<std::string> last_source;
  std::optional<std::string> bundle_identifier;
};

// Registered state object. `sound` is read without the lock: it is set before the ticker starts
// and never changed afterwards.
struct NativeNotificationDiagnosticsState {
  Locked<NativeNotificationDiagnostics> diagnostics;
  ReminderSound sound;
};

// One successful delivery.
struct NotificationDeliveryOutcome {
  std::string bundle_identifier;
  bool sound_played = false;
};

// The bridge commands of this area. Payloads are NotificationDiagnosticsPayload objects with their
// keys in the fixed order (nlohmann::ordered_json).
std::string notification_permission();          // "granted"
std::string request_notification_permission();  // "granted"
Result<> send_idle_reminder_notification(platform::App& app, const std::string& body, const Clock& clock);
Result<nlohmann::ordered_json> test_idle_reminder_sound(platform::App& app, const Clock& clock);

// Posts one notification under the application identifier, plays the reminder sound when posting
// succeeded, and records the attempt under `source`. Any thread.
Result<> send_and_record_idle_reminder_notification(platform::App& app, const std::string& body,
                                                    const std::string& source, const Clock& clock);

// Starts the player without waiting for it; finished players are reaped in the background.
Result<> play_idle_reminder_sound(const ReminderSound& sound);

// Skipped silently when the diagnostics lock is damaged.
void record_notification_result(platform::App& app, const std::string& source, std::int64_t attempted_at_ms,
                                const Result<NotificationDeliveryOutcome>& result, const Clock& clock);

Result<nlohmann::ordered_json> notification_diagnostics_payload(platform::App& app);

}  // namespace zentimo::reminders
