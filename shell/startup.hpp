#pragma once
// Assembly and lifecycle of the shell: the registered state objects, the start-up routine, the tray
// menu handler and the close handler of the window "main".
#include <span>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/platform.hpp"
#include "tray/ticker.hpp"

namespace zentimo::shell {

inline constexpr const char* kTrayTooltip = "Zentimo";

// TrayMenuSignatureState, TrayTickerState, NativeNotificationDiagnosticsState, AwayState and
// ShortcutBinder, in that order.
void register_state_objects(platform::App& app);

// Runs once on the main thread after the windows exist: tray menu and icon, title font, close
// handler, the answer to a second launch, the away signals, the global shortcuts, ticker. A failure here ends the process.
Result<> start_shell(platform::App& app, const Clock& clock);

// What the ticker tells the page and how it sends the idle reminder.
tray::TickerCalls ticker_calls(platform::App& app, const Clock& clock);

// Main thread; `id` is the clicked item's id.
void handle_tray_menu_click(platform::App& app, std::string_view id);

// The close button hides the window while a tray icon can bring it back; without a tray host it
// minimises the window instead, and a window hidden when the host goes away comes back minimised.
// A window created hidden (launched with the session) stays hidden only when the first answer
// finds a host; without one it is shown.
// Without a host the shell says once on standard error why and how to quit; a host coming is one
// line of information. The window is never destroyed, and its page keeps running.
void keep_main_window_reachable(platform::App& app);

// Launched with the session: the windows are created hidden to wait in the tray (see above for
// a desktop without a tray host).
void start_hidden(platform::ShellConfig& config);

// Assembles the shell on the GTK window shell under `identifier` and runs it with the command
// line's arguments (without the program); answers the process's exit status. "--autostart on|off"
// only writes or removes the autostart entry (status 2 for a bad argument); "--autostarted"
// creates the window hidden.
int run(std::string_view identifier, std::span<const std::string> arguments);

}  // namespace zentimo::shell
