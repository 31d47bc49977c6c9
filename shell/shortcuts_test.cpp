/*
 * Tests the set_global_shortcuts command end to end on a fake app. It checks each answer slot,
 * argument type checks, the one-bind-at-a-time queue with held binds, and that presses act as the
 * tray menu does.
 */
#include "shell/shortcuts.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/fake/fake_app.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/config.hpp"
#include "shell/page_events.hpp"
#include "shell/startup.hpp"

namespace zentimo::shell {
namespace {

using nlohmann::json;
using platform::fake::FakeApp;

class ShortcutsTest : public ::testing::Test {
 protected:
  ShortcutsTest() {
    register_state_objects(app);
    app.add_window(main_window_config());
  }
  // set_global_shortcuts as the page calls it; the answer slot stays empty until it is answered.
  std::shared_ptr<std::optional<Result<std::string>>> ask(const std::string& toggle, const std::string& show) {
    // Shared, so the reply lambda can fill it later and the test can tell whether an answer came.
    auto answered = std::make_shared<std::optional<Result<std::string>>>();
    bridge::invoke_command(app, [] { return std::int64_t{0}; }, "set_global_shortcuts",
                           json{{"toggleTimer", toggle}, {"showWindow", show}}.dump(),
                           [answered](Result<std::string> value) {
                             EXPECT_FALSE(answered->has_value()) << "answered twice";
                             *answered = std::move(value);
                           });
    return answered;
  }
  static json answer_of(const std::shared_ptr<std::optional<Result<std::string>>>& answered) {
    // Returns a readable string instead of throwing, so a missing answer shows in the failed
    // comparison.
    if (!answered->has_value()) return "no answer yet";
    if (!**answered) return "error: " + (*answered)->error();
    return json::parse(***answered);
  }
  std::vector<std::string> bound_ids(std::size_t bind) const {
    std::vector<std::string> ids;
    const auto binds = app.shortcut_binds();
    // Formats each shortcut of the given bind as "id=Ctrl+Alt+1".
    for (const auto& shortcut : binds.at(bind)) ids.push_back(shortcut.id + "=" + platform::shortcut_text(shortcut.key));
    return ids;
  }
  FakeApp app{shell_config(nullptr)};
};

json slot(const std::string& bound, const std::string& error) { return {{"bound", bound}, {"error", error}}; }

TEST_F(ShortcutsTest, AnswersWhatTheDesktopBoundAndWhyEachKeyIsNot) {
  struct Case {
    const char* name;
    const char* toggle;
    const char* show;
    std::optional<std::string> missing;  // the desktop offers no global shortcuts
    json toggle_slot;
    json show_slot;
  };
  const Case cases[] = {
      {"both keys", "alt+ctrl+t", "Super+F9", {}, slot("Ctrl+Alt+T", ""), slot("Super+F9", "")},
      {"both off", "", "", {}, slot("", ""), slot("", "")},
      {"one unreadable", "T", "Ctrl+Shift+Space", {}, slot("", "A shortcut needs Ctrl, Alt or Super"),
       slot("Ctrl+Shift+Space", "")},
      {"no desktop support", "Ctrl+Alt+T", "", std::string("no portal"), slot("", ""), slot("", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp fresh{shell_config(nullptr)};
    register_state_objects(fresh);
    // With shortcuts missing, the answer reports "available" as false, an empty "method" and the
    // reason, and both slots stay empty.
    fresh.shortcuts_missing = c.missing;
    auto answered = std::make_shared<std::optional<Result<std::string>>>();
    bridge::invoke_command(fresh, [] { return std::int64_t{0}; }, "set_global_shortcuts",
                           json{{"toggleTimer", c.toggle}, {"showWindow", c.show}}.dump(),
                           [answered](Result<std::string> value) { *answered = std::move(value); });
    // Read at once: without held binds the fake answers during the call.
    const auto answer = answer_of(answered);
    EXPECT_EQ(answer["available"], !c.missing) << answer;
    EXPECT_EQ(answer["method"], c.missing ? "" : "fake key grab");
    EXPECT_EQ(answer["reason"], c.missing.value_or(""));
    EXPECT_EQ(answer["toggleTimer"], c.toggle_slot) << answer;
    EXPECT_EQ(answer["showWindow"], c.show_slot) << answer;
  }
}

TEST_F(ShortcutsTest, RefusesArgumentsOfTheWrongType) {
  auto answered = std::make_shared<std::optional<Result<std::string>>>();
  bridge::invoke_command(app, [] { return std::int64_t{0}; }, "set_global_shortcuts", R"({"toggleTimer":null,"showWindow":""})",
                         [answered](Result<std::string> value) { *answered = std::move(value); });
  ASSERT_TRUE(answered->has_value() && !**answered);
  EXPECT_EQ((*answered)->error(),
            "invalid args `toggleTimer` for command `set_global_shortcuts`: invalid type: null, expected a string");
  // The type check fails before any bind reaches the desktop.
  EXPECT_TRUE(app.shortcut_binds().empty());
}

TEST_F(ShortcutsTest, AsksTheDesktopOnlyForNewKeysAndOneBindAtATime) {
  // A page load asks again for the keys bound already: answered from memory.
  EXPECT_EQ(answer_of(ask("Ctrl+Alt+T", ""))["toggleTimer"], slot("Ctrl+Alt+T", ""));
  // The same keys again add no second bind.
  EXPECT_EQ(answer_of(ask("Ctrl+Alt+T", ""))["toggleTimer"], slot("Ctrl+Alt+T", ""));
  ASSERT_EQ(app.shortcut_binds().size(), 1u);
  EXPECT_EQ(answer_of(ask("Ctrl+Alt+Y", ""))["toggleTimer"], slot("Ctrl+Alt+Y", ""));
  ASSERT_EQ(app.shortcut_binds().size(), 2u);

  // While the desktop has a bind open (a portal's dialog), newer requests wait; the last one wins.
  app.hold_shortcut_binds = true;
  auto first = ask("Ctrl+Alt+1", "");
  auto second = ask("Ctrl+Alt+2", "");
  auto third = ask("Ctrl+Alt+3", "Ctrl+Alt+W");
  ASSERT_EQ(app.shortcut_binds().size(), 3u) << "one bind at a time";
  // The empty showWindow setting is skipped, so only one shortcut goes to the desktop.
  EXPECT_EQ(bound_ids(2), std::vector<std::string>{"toggle-timer=Ctrl+Alt+1"});
  EXPECT_FALSE(first->has_value());
  // Answers the first bind. Since the pending keys differ, the binder starts the third request at
  // once and keeps every reply queued.
  ASSERT_TRUE(app.answer_shortcuts(platform::BoundShortcuts{"portal", {{"toggle-timer", "Ctrl+Alt+1", ""}}}));
  // The second request's keys were overwritten by the third before the first bind ended.
  ASSERT_EQ(app.shortcut_binds().size(), 4u) << "the newest request is bound next, the middle one never";
  EXPECT_EQ(bound_ids(3), (std::vector<std::string>{"toggle-timer=Ctrl+Alt+3", "show-window=Ctrl+Alt+W"}));
  EXPECT_FALSE(first->has_value() || second->has_value() || third->has_value());
  ASSERT_TRUE(app.answer_shortcuts(platform::BoundShortcuts{
      "portal", {{"toggle-timer", "Ctrl+Alt+3", ""}, {"show-window", "", "Not confirmed on the desktop"}}}));
  // All three callers get the third request's answer, including the desktop's refusal for
  // show-window.
  for (const auto& answered : {first, second, third}) {
    const auto answer = answer_of(answered);
    EXPECT_EQ(answer["toggleTimer"], slot("Ctrl+Alt+3", "")) << answer;
    EXPECT_EQ(answer["showWindow"], slot("", "Not confirmed on the desktop")) << answer;
  }

  // Going back to keys bound before still asks the desktop: only the last bind is remembered.
  app.hold_shortcut_binds = false;
  (void)ask("Ctrl+Alt+1", "");
  // Only the last bind is remembered, so keys bound before still ask the desktop again.
  EXPECT_EQ(app.shortcut_binds().size(), 5u);
}

TEST_F(ShortcutsTest, PressesActAsTheTrayMenuDoes) {
  // start_shell registers the shortcut handler along with the tray and window handlers.
  ASSERT_TRUE(start_shell(app, [] { return std::int64_t{0}; }));
  auto window = app.fake_window(kMainWindow);
  ASSERT_TRUE(window->hide());
  app.press_shortcut(kToggleTimerShortcut);
  // Presses are handled through queued work, so the pending tasks must run before checking.
  app.run_pending();
  EXPECT_EQ(window->scripts().back(), tray_action_script(R"({"type":"toggle-timer"})"));
  EXPECT_FALSE(window->shown) << "starting the timer leaves the window where it is";

  const auto scripts = window->scripts().size();
  // An id this program never registered does nothing: the script count stays the same.
  app.press_shortcut("another-program's-id");
  app.press_shortcut(kShowWindowShortcut);
  app.run_pending();
  EXPECT_TRUE(window->shown);
  EXPECT_EQ(window->scripts().size(), scripts);
  app.stop_threads();
}

}  // namespace
}  // namespace zentimo::shell
