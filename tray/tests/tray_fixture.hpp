#pragma once
// A fake shell with the main window, the tray icon "main-tray" and the tray's registered state
// objects, a clock the test sets, and ticker calls that are only recorded.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/fake/fake_app.hpp"
#include "tray/ticker.hpp"
#include "tray/tray_intake.hpp"
#include "tray/tray_menu.hpp"

namespace zentimo::tray::testing {

inline constexpr std::int64_t T = 1'700'000'000'000;
inline constexpr std::int64_t kSecond = 1000;
inline constexpr std::int64_t kMinute = 60 * kSecond;

struct TrayFixture {
  platform::fake::FakeApp app;
  std::shared_ptr<TrayMenuSignatureState> signature = std::make_shared<TrayMenuSignatureState>();
  std::shared_ptr<TrayTickerState> ticker = std::make_shared<TrayTickerState>();
  std::atomic<std::int64_t> now{T};
  Clock clock = [this] { return now.load(); };

  // What the ticker told the page (the last tick before each gap) and how many reminders it sent,
  // each with the clock reading of the moment.
  std::mutex calls_mutex;
  std::vector<std::int64_t> gaps;
  std::vector<std::int64_t> reminders_sent;
  TickerCalls calls{
      .heartbeat_gap =
          [this](std::int64_t last_tick_ms) {
            std::lock_guard lock(calls_mutex);
            gaps.push_back(last_tick_ms);
          },
      .send_idle_reminder =
          [this] {
            std::lock_guard lock(calls_mutex);
            reminders_sent.push_back(now.load());
          },
  };

  explicit TrayFixture(bool with_tray = true) {
    app.manage(signature);
    app.manage(ticker);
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
  std::vector<std::int64_t> sent() {
    std::lock_guard lock(calls_mutex);
    return reminders_sent;
  }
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
  state.timer_kind = TimerKind::idle;
  state.customers = {{"c1", "Acme", true}, {"c2", "Beta", false}};
  state.reminder = reminder;
  return state;
}

inline TrayState running_state(std::int64_t started_at_ms, std::string active = "c1") {
  TrayState state = idle_state(NativeReminderState::absent());
  state.timer_kind = TimerKind::running;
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
