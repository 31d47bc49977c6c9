#pragma once
#include "platform/platform.hpp"

namespace zentimo::tray {

// Schedules, on the main thread, the steady-width font for the tray title.
void apply_native_tray_timer_font(platform::App& app);

}  // namespace zentimo::tray
