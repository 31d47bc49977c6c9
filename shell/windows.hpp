#pragma once
// The one window "main" and its two shapes: the compact timer ("/desktop/", 420 × 760, fixed) and
// the dashboard ("/", maximized, resizable). Main thread.
#include "platform/platform.hpp"

namespace zentimo::shell {

inline constexpr const char* kOpenDashboardScript = "window.location.assign('/')";
inline constexpr const char* kOpenCompactTimerScript = "window.location.assign('/desktop/')";

// Shows and focuses the window; errors are ignored.
void show_main_window(platform::App& app);

// Each stops at the first failing step and answers its error; without a window "main", success.
Result<> open_dashboard(platform::App& app);
Result<> open_compact_timer(platform::App& app);

}  // namespace zentimo::shell
