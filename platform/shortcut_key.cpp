/*
 * Turns the settings' shortcut text into a ShortcutKey, and turns a key back into display text, an
 * X keysym name or a freedesktop portal trigger. Parsing splits the text on '+', reads each part
 * but the last as a modifier, and reads the last part as the key.
 */
#include "platform/shortcut_key.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace zentimo::platform {

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// The key's canonical name, or empty when it is not one of ours.
std::string key_name(std::string_view text) {
  const auto name = upper(text);
  // One letter or digit in any case: "t" becomes "T".
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return name;
  if (name == "SPACE") return "Space";
  // "F" and one or two digits, from 1 to 12 with no leading zero: "F09" and "F13" both fail.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 12 && name[1] != '0') return name;
  }
  return {};
}

}  // namespace

Result<ShortcutKey> parse_shortcut_key(std::string_view text) {
  // The length cap applies before any splitting.
  if (text.size() > kMaxShortcutText) return fail("A shortcut is a few keys, not a text");
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const auto plus = text.find('+', from);
    // Empty parts are kept, so "Ctrl++T" fails as a modifier and "Ctrl+" fails as a key;
    // "Ctrl+Alt+T" splits into Ctrl, Alt and T.
    parts.push_back(text.substr(from, plus == std::string_view::npos ? std::string_view::npos : plus - from));
    if (plus == std::string_view::npos) break;
    from = plus + 1;
  }
  ShortcutKey key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto name = upper(parts[i]);
    bool* flag = name == "CTRL" || name == "CONTROL" ? &key.ctrl
                 : name == "ALT"                    ? &key.alt
                 : name == "SHIFT"                  ? &key.shift
                 : name == "SUPER"                  ? &key.super
                                                    : nullptr;
    if (!flag) return fail(fmt::format("\"{}\" is not a modifier: use Ctrl, Alt, Shift or Super", parts[i]));
    // A repeated modifier is refused, including the same one spelt differently, such as
    // "Ctrl+Control+T".
    if (*flag) return fail(fmt::format("\"{}\" is named twice", parts[i]));
    *flag = true;
  }
  key.key = key_name(parts.back());
  if (key.key.empty())
    return fail(fmt::format("\"{}\" is not a key a shortcut can use: use A to Z, 0 to 9, F1 to F12 or Space",
                            parts.back()));
  // Shift alone is not enough, so "Shift+T" fails here.
  if (!key.ctrl && !key.alt && !key.super) return fail("A shortcut needs Ctrl, Alt or Super");
  return key;
}

std::string shortcut_text(const ShortcutKey& key) {
  return fmt::format("{}{}{}{}{}", key.ctrl ? "Ctrl+" : "", key.alt ? "Alt+" : "", key.shift ? "Shift+" : "",
                     key.super ? "Super+" : "", key.key);
}

std::string keysym_name(const ShortcutKey& key) {
  if (key.key == "Space") return "space";
  // Letters and digits become lower case ("T" becomes "t"); F keys keep their upper-case form,
  // such as "F9".
  if (key.key.size() == 1) return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key.key[0]))));
  return key.key;
}

std::string portal_trigger(const ShortcutKey& key) {
  return fmt::format("{}{}{}{}{}", key.ctrl ? "CTRL+" : "", key.alt ? "ALT+" : "", key.shift ? "SHIFT+" : "",
                     key.super ? "LOGO+" : "", keysym_name(key));
}

}  // namespace zentimo::platform
