/*
 * Tests the shortcut parser in both directions. Accepted text must come back in one fixed
 * spelling, as a keysym name and as a portal trigger. Rejected text must produce the exact message
 * the user will read.
 */
#include "platform/shortcut_key.hpp"

#include <gtest/gtest.h>

namespace zentimo::platform {
namespace {

// One accepted input and the three spellings expected back from it: the canonical text, the keysym
// name and the portal trigger.
struct Readable {
  const char* text;
  const char* canonical;
  const char* keysym;
  const char* trigger;
};

TEST(ShortcutKey, ReadsModifiersInAnyOrderAndCaseAndWritesThemInOne) {
  // Modifiers may come in any order and case, but the output always lists them as Ctrl, Alt,
  // Shift, Super, so "Super+Shift+F9" becomes "Shift+Super+F9". The trigger names Super as LOGO,
  // and letter keys appear lowercase in the keysym and trigger.
  const Readable cases[] = {
      {"Ctrl+Alt+T", "Ctrl+Alt+T", "t", "CTRL+ALT+t"},
      {"alt+control+t", "Ctrl+Alt+T", "t", "CTRL+ALT+t"},
      {"Super+Shift+F9", "Shift+Super+F9", "F9", "SHIFT+LOGO+F9"},
      {"ctrl+shift+alt+super+space", "Ctrl+Alt+Shift+Super+Space", "space", "CTRL+ALT+SHIFT+LOGO+space"},
      {"Alt+0", "Alt+0", "0", "ALT+0"},
      {"Ctrl+F12", "Ctrl+F12", "F12", "CTRL+F12"},
      {"Super+f1", "Super+F1", "F1", "LOGO+F1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto key = parse_shortcut_key(c.text);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(shortcut_text(*key), c.canonical);
    EXPECT_EQ(keysym_name(*key), c.keysym);
    EXPECT_EQ(portal_trigger(*key), c.trigger);
    // Reparsing the canonical text must give the same key, so every canonical spelling in these
    // cases is itself accepted input.
    EXPECT_EQ(parse_shortcut_key(shortcut_text(*key))->key, key->key);
  }
}

TEST(ShortcutKey, RefusesWhatWouldTakeOrdinaryTypingOrIsNoKey) {
  // Shift alone does not make a shortcut. An empty key, F0, F13, a zero-padded F01, Tab, a
  // non-ASCII letter, an unknown modifier and a modifier repeated in another case are each
  // refused. Text of 65 characters gets the length message rather than a key or modifier message.
  const std::pair<std::string, std::string> cases[] = {
      {"T", "A shortcut needs Ctrl, Alt or Super"},
      {"Shift+T", "A shortcut needs Ctrl, Alt or Super"},
      {"F9", "A shortcut needs Ctrl, Alt or Super"},
      {"Ctrl+", "\"\" is not a key a shortcut can use: use A to Z, 0 to 9, F1 to F12 or Space"},
      {"", "\"\" is not a key a shortcut can use: use A to Z, 0 to 9, F1 to F12 or Space"},
      {"Ctrl+F13", "\"F13\" is not a key a shortcut can use: use A to Z, 0 to 9, F1 to F12 or Space"},
      {"Ctrl+F0", "\"F0\" is not a key a shortcut can use: use A to Z, 0 to 9, F1 to F12 or Space"},
      {"Ctrl+F01", "\"F01\" is not a key a shortcut can use: use A to Z, 0 to 9, F1 to F12 or Space"},
      {"Ctrl+Tab", "\"Tab\" is not a key a shortcut can use: use A to Z, 0 to 9, F1 to F12 or Space"},
      {"Ctrl+é", "\"é\" is not a key a shortcut can use: use A to Z, 0 to 9, F1 to F12 or Space"},
      {"Hyper+T", "\"Hyper\" is not a modifier: use Ctrl, Alt, Shift or Super"},
      {"Ctrl+ctrl+T", "\"ctrl\" is named twice"},
      {"Ctrl++", "\"\" is not a modifier: use Ctrl, Alt, Shift or Super"},
      {std::string(65, 'a'), "A shortcut is a few keys, not a text"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto key = parse_shortcut_key(text);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error(), error);
  }
}

}  // namespace
}  // namespace zentimo::platform
