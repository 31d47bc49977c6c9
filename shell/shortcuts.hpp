#pragma once
// Global shortcuts: the page asks for its two keys (it keeps them with its preferences; the shell
// keeps nothing on disk), the shell has the desktop bind them, and a press acts as the tray menu
// does: "toggle-timer" through the page's tray-action event, "show-window" by showing the window.
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace zentimo::shell {

inline constexpr const char* kToggleTimerShortcut = "toggle-timer";
inline constexpr const char* kShowWindowShortcut = "show-window";

// The page's keys as typed in the settings; empty when off.
struct ShortcutKeys {
  std::string toggle_timer;
  std::string show_window;
  bool operator==(const ShortcutKeys&) const = default;
};

// What goes to the desktop: the keys that read, and an error for each that does not.
struct ShortcutPlan {
  std::vector<platform::GlobalShortcut> shortcuts;
  std::vector<platform::ShortcutBinding> refused;
};
ShortcutPlan plan_shortcuts(const ShortcutKeys& keys);

// The answer to the page, JSON:
// {"available":true,"method":"X11 key grab","reason":"",
//  "toggleTimer":{"bound":"Ctrl+Alt+T","error":""},"showWindow":{"bound":"","error":""}}
// With no global shortcuts on the desktop, "available" is false and "reason" says why.
std::string shortcuts_answer(const ShortcutPlan& plan, const Result<platform::BoundShortcuts>& bound);

// Registered state object, main thread only: one bind with the desktop at a time. A request for
// the keys bound last is answered from memory (a page load asks again, and a desktop that confirms
// keys in a dialog must not ask the user each time); a request during a bind waits for it, and
// every waiting caller gets the answer for the newest request.
class ShortcutBinder {
 public:
  void request(platform::App& app, ShortcutKeys keys, platform::Reply reply);

 private:
  void start(platform::App& app);

  std::optional<ShortcutKeys> answered_for_;
  std::string answer_;
  bool binding_ = false;
  std::optional<ShortcutKeys> next_;
  std::vector<platform::Reply> waiting_;
};

// Main thread, at start-up: presses act on the timer or the window.
void handle_shortcuts(platform::App& app);

}  // namespace zentimo::shell
