#pragma once
// Assembly and lifecycle of the shell: the registered state objects, the start-up routine, the tray
// menu handler and the close handler of the window "main".
#include <string_view>

#include "platform/clock.hpp"
#include "platform/platform.hpp"

namespace zentimo::shell {

inline constexpr const char* kTrayTooltip = "Zentimo";

// TrayMenuSignatureState, TrayTickerState and NativeNotificationDiagnosticsState, in that order.
void register_state_objects(platform::App& app);

// Runs once on the main thread after the windows exist: tray menu and icon, title font, close
// handler, ticker. A failure here ends the process.
Result<> start_shell(platform::App& app, const Clock& clock);

// Main thread; `id` is the clicked item's id.
void handle_tray_menu_click(platform::App& app, std::string_view id);

// The close button hides the window; it is never destroyed, and its page keeps running.
void hide_main_window_on_close(platform::App& app);

// Assembles the shell on the GTK window shell and runs it; answers the process's exit status.
int run();

}  // namespace zentimo::shell
