#pragma once
// A fake shell with the main window, the tray icon "main-tray" and the three registered state
// objects, and a clock the test sets.
#include <atomic>
#include <memory>

#include "platform/fake/fake_app.hpp"
#include "reminders/notifications.hpp"
#include "tray/tray_menu.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::tray::testing {

inline constexpr std::int64_t T = 1'700'000'000'000;
inline constexpr std::int64_t kSecond = 1000;
inline constexpr std::int64_t kMinute = 60 * kSecond;

struct TrayFixture {
  platform::fake::FakeApp app;
  std::shared_ptr<TrayMenuSignatureState> signature = std::make_shared<TrayMenuSignatureState>();
  std::shared_ptr<TrayTickerState> ticker = std::make_shared<TrayTickerState>();
  std::shared_ptr<reminders::NativeNotificationDiagnosticsState> diagnostics =
      std::make_shared<reminders::NativeNotificationDiagnosticsState>();
  std::atomic<std::int64_t> now{T};
  Clock clock = [this] { return now.load(); };

  explicit TrayFixture(bool with_tray = true) {
    app.manage(signature);
    app.manage(ticker);
    app.manage(diagnostics);
    diagnostics->sound.player = "/nonexistent/zentimo-sound-player";  // no sound in tests
    platform::WindowConfig main;
    main.label = "main";
    app.add_window(main);
    if (with_tray) {
      platform::TrayIconConfig config;
      config.id = kTrayId;
      config.menu = build_tray_menu(std::nullopt);
      config.on_menu_click = [](const std::string&) {};
      (void)app.create_tray(std::move(config));
    }
  }

  std::shared_ptr<platform::fake::FakeTray> tray() { return app.fake_tray(kTrayId); }
  TrayTickerInner record() { return **ticker->ticker->lock(); }
};

inline NativeReminderState reminder_on(std::int64_t after = 10, std::int64_t repeat = 30) {
  return {.enabled = true,
          .system_notifications = true,
          .notification_permission = "granted",
          .after_minutes = after,
          .repeat_minutes = repeat};
}

inline TrayState idle_state(NativeReminderState reminder = reminder_on()) {
  TrayState state;
  state.timer_kind = "idle";
  state.customers = {{"c1", "Acme", true}, {"c2", "Beta", false}};
  state.reminder = reminder;
  return state;
}

inline TrayState running_state(std::int64_t started_at_ms, std::string active = "c1") {
  TrayState state = idle_state(NativeReminderState::absent());
  state.timer_kind = "running";
  state.active_customer_id = std::move(active);
  state.started_at_ms = started_at_ms;
  return state;
}

// Marks a lock damaged the way a failing holder does.
template <class T>
void damage(Locked<T>& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace zentimo::tray::testing
