#pragma once
// The tray ticker: a thread that wakes once a second, sets the title from the shared record,
// notices heartbeat gaps and sends due idle reminders. What it tells the page and how a reminder
// is sent are given to it, so the data flows one way: page -> shell state -> tray and reminders.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.hpp"
#include "platform/locked.hpp"
#include "platform/platform.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::tray {

inline constexpr const char* kTickerThreadName = "bw-tray-ticker";
inline constexpr std::int64_t kHeartbeatGapMs = 60'000;

// The title beside the tray image: running or paused time with the customer's name; empty otherwise.
std::string tray_title_value_from(const TrayTickerInner& record, std::int64_t now_ms);

// What a wake-up calls outside the lock, from the ticker thread.
struct TickerCalls {
  std::function<void(std::int64_t last_tick_ms)> heartbeat_gap;  // the process did not run for a minute or more
  std::function<void()> send_idle_reminder;
};

// Starts the "bw-tray-ticker" thread, owned by the application, which stops and joins it when the
// event loop ends; ends the process when it cannot be started.
void spawn_tray_ticker(platform::App& app, SharedTicker ticker, Clock clock, TickerCalls calls);

// One wake-up after the ticker's sleep. Answers the clock reading to pass as `last_tick_ms` next time.
std::int64_t tray_ticker_wake_up(platform::App& app, Locked<TrayTickerInner>& ticker, std::int64_t last_tick_ms,
                                 const Clock& clock, const TickerCalls& calls);

// Waits one period; false ends the loop.
using TickerSleep = std::function<bool()>;

// The ticker loop on the calling thread.
void run_tray_ticker(platform::App& app, Locked<TrayTickerInner>& ticker, const Clock& clock, const TickerCalls& calls,
                     const TickerSleep& sleep);

}  // namespace zentimo::tray
