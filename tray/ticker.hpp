#pragma once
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

// Starts the detached "bw-tray-ticker" thread; ends the process when it cannot be started.
void spawn_tray_ticker(platform::App& app, SharedTicker ticker, Clock clock);

// One wake-up after the ticker's sleep: tells the page about a heartbeat gap, sets the title and
// sends a due idle reminder. Answers the clock reading to pass as `last_tick_ms` next time.
std::int64_t tray_ticker_wake_up(platform::App& app, Locked<TrayTickerInner>& ticker, std::int64_t last_tick_ms,
                                 const Clock& clock);

// Waits one period; false ends the loop (the real ticker never ends).
using TickerSleep = std::function<bool()>;

// The ticker loop on the calling thread.
void run_tray_ticker(platform::App& app, Locked<TrayTickerInner>& ticker, const Clock& clock,
                     const TickerSleep& sleep);

}  // namespace zentimo::tray
