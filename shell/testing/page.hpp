#pragma once
// The pages in the shell's window, read and used through the GTK probe as a user would. Main
// thread only; the waits run the main loop.
//
//   sign_in(window, cloud.account());        // the login page, the mailed code, then /desktop/
//   click_button(window, "Open dashboard");  // by accessible name
//   current_session(window).status;          // "Running", "Paused" or "Stopped"
//   title_ticks_with(tray, "Acme Studio");   // the tray title beside the page
//   script_value(window, "return document.title;");
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "shell/testing/local_cloud.hpp"

namespace zentimo::shell::testing {

// The script's value as JSON, or "error: " and why.
std::string script_value(platform::Window& window, const std::string& body);

// The page's path (with its query) is `path` and it has loaded.
bool page_at(platform::Window& window, std::string_view path);

// Whether the page's text includes `text`.
bool page_says(platform::Window& window, std::string_view text);

// Whether the page shows an enabled button with this accessible name (its aria-label, else its
// visible text with the blocks in it apart by a space), and clicking it; false when there is none.
bool shows_button(platform::Window& window, std::string_view name);
bool click_button(platform::Window& window, std::string_view name);

// Types `value` into the input or text area named or labelled `field`, as the page's components
// see typing; false when there is none.
bool type_into(platform::Window& window, std::string_view field, std::string_view value);

// Clicks the enabled checkbox of the label that reads `label`; false when there is none. And
// whether it is ticked.
bool tick(platform::Window& window, std::string_view label);
bool ticked(platform::Window& window, std::string_view label);

// The desktop panel's current session card; all empty when the panel is not shown.
struct CurrentSession {
  std::string status;   // its badge
  std::string elapsed;  // "hh:mm:ss"
  std::string customer;
};
CurrentSession current_session(platform::Window& window);

// The tray's title carries `name` and changes within a few seconds: it ticks.
bool title_ticks_with(platform::TrayIcon& tray, const std::string& name);

// From a page with "Open dashboard": the dashboard with its timer settings open.
Result<> open_timer_settings(platform::Window& window);

// Signs the account in on the login page that the window shows or is on its way to: the e-mail,
// the code from its mailbox, then waits for the page it leads to (`next`).
Result<> sign_in(platform::Window& window, const Account& account, std::string_view next = "/desktop/");

}  // namespace zentimo::shell::testing
