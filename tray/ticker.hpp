#pragma once
#include <cstdint>
#include <string>

#include "platform/clock.hpp"
#include "platform/platform.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::tray {

// The title beside the tray image: running or paused time with the customer's name; empty otherwise.
std::string tray_title_value_from(const TrayTickerInner& record, std::int64_t now_ms);

// Starts the detached "bw-tray-ticker" thread; ends the process when it cannot be started.
void spawn_tray_ticker(platform::App& app, SharedTicker ticker, Clock clock);

}  // namespace zentimo::tray
