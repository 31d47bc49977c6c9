#pragma once
#include "platform/platform.hpp"

namespace zentimo::tray {

// The widest title the ticker shows in practice: the pause mark, two-digit hours with the widest
// digit and a shortened name of the widest letter ("W" in the common sans-serif faces). The desktop sizes the title for it, so ticking
// digits and name changes do not make the tray jump.
inline constexpr const char* kTrayTitleGuide = "⏸ 88:88:88 WWWWWWWWWWWWWWWWWW...";

// Schedules, on the main thread, the steady-width font for the tray title.
void apply_native_tray_timer_font(platform::App& app);

}  // namespace zentimo::tray
