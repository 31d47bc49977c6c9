#pragma once
// The tray snapshot that the pages push, and the record the intake shares with the ticker.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/locked.hpp"
#include "reminders/reminder_schedule.hpp"

namespace zentimo::tray {

struct TrayCustomer {
  std::string id;
  std::string name;
  bool is_pinned = false;
  bool operator==(const TrayCustomer&) const = default;
};

using reminders::NativeReminderState;
using reminders::TimerKind;

struct TrayState {
  TimerKind timer_kind = TimerKind::none;
  std::vector<TrayCustomer> customers;
  std::optional<std::string> active_customer_id;
  NativeReminderState reminder = NativeReminderState::absent();
  std::optional<std::int64_t> started_at_ms;
  std::int64_t accumulated_ms = 0;
  // Away detection: the page's idle threshold, and whether it acts on untouched keyboard and pointer.
  std::int64_t idle_threshold_minutes = 10;
  bool input_idle = false;
  // The timer was stopped while the user was away and the page waits for the user's choice.
  bool away_pending = false;
  bool operator==(const TrayState&) const = default;
};

// The one record the intake writes and the ticker reads: the last push and the reminder schedule.
// Before the first push the kind is none, so the title is empty and no reminder can fire.
struct TrayTickerInner {
  TrayState state;
  reminders::ReminderSchedule schedule;
};

using SharedTicker = std::shared_ptr<Locked<TrayTickerInner>>;

// Registered state objects.
struct TrayMenuSignatureState {
  Locked<std::optional<std::string>> signature;
};
struct TrayTickerState {
  SharedTicker ticker = std::make_shared<Locked<TrayTickerInner>>();
};

inline constexpr const char* kTrayId = "main-tray";
}  // namespace zentimo::tray
