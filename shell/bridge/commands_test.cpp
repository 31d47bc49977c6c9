/*
 * Runs invoke_command against a fake app prepared like the real shell: state objects registered, a
 * main window, and a tray under kTrayId. answer() stores each reply in a shared optional, fails
 * the test on a second answer, and returns whatever arrived before it returned. invoke() treats
 * "not yet answered" as a failure. The clock is fixed, so the stored times are predictable.
 */
#include "shell/bridge/commands.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/fake/fake_app.hpp"
#include "reminders/notifications.hpp"
#include "shell/config.hpp"
#include "shell/startup.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell::bridge {
namespace {

using platform::fake::FakeApp;

constexpr const char* kIdleState =
    R"({"state":{"timerKind":"idle","customers":[],"activeCustomerId":null,"startedAtMs":null,"accumulatedMs":0}})";

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() {
    register_state_objects(app);
    app.add_window(main_window_config());
    platform::TrayIconConfig tray;
    tray.id = tray::kTrayId;
    (void)app.create_tray(tray);
  }
  // The answer given so far: empty while the command has not answered.
  std::optional<Result<std::string>> answer(std::string_view command, std::string_view args = "{}") {
    // The optional is shared with the callback, so a reply held by the fake can still be written
    // after answer() has returned.
    auto answered = std::make_shared<std::optional<Result<std::string>>>();
    invoke_command(app, [] { return std::int64_t{1'700'000'000'000}; }, command, args,
                   [answered](Result<std::string> value) {
                     EXPECT_FALSE(answered->has_value()) << "answered twice";
                     *answered = std::move(value);
                   });
    // A copy of what has arrived so far. Replies that come later are not seen by this caller.
    return *answered;
  }
  Result<std::string> invoke(std::string_view command, std::string_view args = "{}") {
    auto answered = answer(command, args);
    return answered ? *answered : Result<std::string>(fail("no answer yet"));
  }
  // Takes the guard and throws while holding it. The later tests expect each use of that lock to
  // answer kPoisonedLock afterwards.
  template <class T>
  static void poison(Locked<T>& locked) {
    try {
      auto guard = locked.lock();
      throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }
  }
  // No handler is given, because the tests call invoke_command directly.
  FakeApp app{shell_config(nullptr)};
};

// The expected texts come from the fake. Before any attempt, every diagnostics field that records
// an attempt is null.
TEST_F(CommandsTest, AnswersJsonValues) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"notification_permission", R"("granted")"},
      {"request_notification_permission", R"("granted")"},
      {"open_dashboard", "null"},
      {"open_compact_timer", "null"},
  };
  for (const auto& [command, answer] : cases) {
    auto result = invoke(command);
    ASSERT_TRUE(result) << command << ": " << result.error();
    EXPECT_EQ(*result, answer) << command;
  }
  auto diagnostics = invoke("notification_diagnostics");
  ASSERT_TRUE(diagnostics) << diagnostics.error();
  EXPECT_EQ(*diagnostics, R"({"platform":"testland","bundleIdentifier":")" + std::string(kIdentifier) +
                              R"(","soundPath":"/sounds/reminder.oga","lastAttemptAtMs":null,"lastSuccessAtMs":null,)"
                              R"("lastSoundAtMs":null,"lastError":null,"lastSource":null})");
  auto sound = invoke("test_idle_reminder_sound");
  ASSERT_TRUE(sound) << sound.error();
  EXPECT_EQ(nlohmann::json::parse(*sound)["lastSource"], "test-sound");
}

TEST_F(CommandsTest, AReminderIsAnsweredWhenTheServiceHasAnswered) {
  app.fake_notifications().hold_answers = true;
  // The first reply is stored in answer()'s own optional, already returned, so only its later
  // completion through the fake is checked.
  EXPECT_FALSE(answer("send_idle_reminder_notification", R"({"body":"Time to track"})"));
  auto answered = std::make_shared<std::optional<Result<std::string>>>();
  invoke_command(app, [] { return std::int64_t{1}; }, "send_idle_reminder_notification", R"({"body":"again"})",
                 [answered](Result<std::string> value) { *answered = std::move(value); });
  EXPECT_FALSE(*answered);
  // The fake answers the held notifications in order. The second carries the timeout text, which
  // becomes both that reply and lastError in diagnostics.
  ASSERT_TRUE(app.fake_notifications().answer({}));  // the first
  ASSERT_TRUE(app.fake_notifications().answer(fail("the notification service did not answer within 10000 ms")));
  ASSERT_TRUE(*answered);
  ASSERT_FALSE(**answered);
  EXPECT_EQ((*answered)->error(), "the notification service did not answer within 10000 ms");
  auto diagnostics = nlohmann::json::parse(*invoke("notification_diagnostics"));
  EXPECT_EQ(diagnostics["lastError"], "the notification service did not answer within 10000 ms");
  EXPECT_EQ(diagnostics["lastSource"], "test-notification");
}

TEST_F(CommandsTest, SetTrayStateStoresThePush) {
  auto result = invoke("set_tray_state", kIdleState);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "null");
  EXPECT_EQ((*app.state<tray::TrayTickerState>().ticker->lock())->state.timer_kind, tray::TimerKind::idle);
}

TEST_F(CommandsTest, ArgumentErrorsRunNothing) {
  auto result = invoke("set_tray_state", R"({"state":{"timerKind":"running","customers":[],"accumulatedMs":1234.5}})");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "invalid args `state` for command `set_tray_state`: invalid type: floating point `1234.5`, expected a "
            "signed 64-bit integer at `accumulatedMs`");
  // The timer kind is still none, so the rejected record stored nothing.
  EXPECT_EQ((*app.state<tray::TrayTickerState>().ticker->lock())->state.timer_kind, tray::TimerKind::none);

  auto missing = invoke("send_idle_reminder_notification", R"({"text":"hello"})");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("invalid args `body` for command `send_idle_reminder_notification`: "));
  // The missing body stopped the command before anything was posted.
  EXPECT_TRUE(app.fake_notifications().posted().empty());
}

TEST_F(CommandsTest, UnknownAndMiscasedCommandsAreRejectedByName) {
  for (std::string_view command : {"open_settings", "Open_Dashboard", "", "set_tray_state "}) {
    auto result = invoke(command);
    ASSERT_FALSE(result) << command;
    EXPECT_EQ(result.error(), fmt::format("command `{}` not found", command));
  }
  // Unknown names reach no handler, so the only recorded call is the tray creation from the
  // fixture.
  EXPECT_TRUE(app.calls().size() == 1) << "only the tray creation was recorded";
}

TEST_F(CommandsTest, WindowFailuresAreTheAnswer) {
  // The failure is injected on "window.maximize", and open_dashboard answers with exactly that
  // text.
  app.failures.fail("window.maximize", "the window cannot be maximized");
  auto result = invoke("open_dashboard");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the window cannot be maximized");
}

TEST_F(CommandsTest, PoisonedLocksAnswerTheirText) {
  poison(*app.state<tray::TrayTickerState>().ticker);
  auto push = invoke("set_tray_state", kIdleState);
  ASSERT_FALSE(push);
  EXPECT_EQ(push.error(), kPoisonedLock);

  poison(app.state<reminders::NativeNotificationDiagnosticsState>().diagnostics);
  auto diagnostics = invoke("notification_diagnostics");
  ASSERT_FALSE(diagnostics);
  EXPECT_EQ(diagnostics.error(), kPoisonedLock);
}

}  // namespace
}  // namespace zentimo::shell::bridge
