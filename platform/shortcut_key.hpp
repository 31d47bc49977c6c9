#pragma once
// Global shortcut keys as the settings write them: "Ctrl+Alt+T", "Super+Shift+F9". The same
// combination, in the names the desktops read, for the backends.
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace zentimo::platform {

// At least one of Ctrl, Alt and Super (a bare or Shift-only key would be taken from every program's
// typing), maybe Shift, and one key: "A" to "Z", "0" to "9", "F1" to "F12" or "Space".
struct ShortcutKey {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string key;
  bool operator==(const ShortcutKey&) const = default;
};

inline constexpr std::size_t kMaxShortcutText = 64;

// Modifier names in any case, in any order; an error text the settings can show.
Result<ShortcutKey> parse_shortcut_key(std::string_view text);
// "Ctrl+Alt+Shift+Super+T", modifiers always in that order.
std::string shortcut_text(const ShortcutKey& key);
// The key's X keysym name: "t", "5", "F9", "space".
std::string keysym_name(const ShortcutKey& key);
// The freedesktop shortcut form of a trigger: "CTRL+ALT+t".
std::string portal_trigger(const ShortcutKey& key);

}  // namespace zentimo::platform
