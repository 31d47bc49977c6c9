#pragma once
// Reads and drives the GTK window shell from end-to-end tests, as a user or the panel would.
// Main thread only; the waiting helpers run the main loop while they wait.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace zentimo::platform::gtk_probe {

struct WindowState {
  bool visible = false;
  bool maximized = false;
  bool minimized = false;
  bool active = false;  // has the keyboard focus
  bool resizable = false;
  int width = 0;  // of the page area
  int height = 0;
  std::string uri;
};
WindowState window_state(Window& window);
// The size the window asks the window manager to keep it at (its minimum and maximum size hints
// when they are equal), as "W x H"; "" when it may be resized. Read from the X server, so it is
// what the window manager sees now, also between two turns of the main loop.
std::string fixed_size(Window& window);

// Like the title bar's close button.
void request_close(Window& window);
void load_uri(Window& window, const std::string& uri);
// The page's console messages go to standard output from now on, for the test's log.
void show_console(Window& window);
// Shows `html` as if it came from `base_uri`.
void load_html(Window& window, const std::string& html, const std::string& base_uri);
// Runs the body of an async function in the window's page and answers its value as JSON.
Result<std::string> run_script(Window& window, const std::string& body);
// Runs `source` in every page the window loads from now on, before the page's own scripts.
void add_start_script(Window& window, const std::string& source);

std::string tray_label(TrayIcon& tray);
std::string tray_label_guide(TrayIcon& tray);
// Called on the main thread with each title the tray is given from now on.
void on_tray_label(TrayIcon& tray, std::function<void(std::string_view title)> handler);
// Clicks the menu item with this id; false when there is none.
bool click_tray_item(TrayIcon& tray, std::string_view id);

// Called on the main thread as the window's page loads: "started" (the web process has begun the
// load), "committed", "finished".
void on_load(Window& window, std::function<void(std::string_view stage)> handler);

// Writes what the page area shows to a PNG file.
Result<> snapshot(Window& window, const std::string& png_path);

// How wide `text` is in pixels, in the font the desktop gives labels.
int text_width(const std::string& text);

// The notifications the session's daemon (dunst) has shown, as "summary | body".
std::vector<std::string> notifications_shown();

// Runs the main loop until `done` answers true or `timeout_ms` has passed; answers `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 20000);

}  // namespace zentimo::platform::gtk_probe
