/*
 * Tests the notification path against a fake app. Its notification service answers at once unless
 * held, its failures can be switched on by name, and its calls are logged as text. The fixture's
 * clock advances one millisecond per reading from 1000, so recorded timestamps show the order in
 * which the code read the clock. Cases cover the empty payload, success then failure then
 * recovery, a held answer, a missing sound player, the sound test alone and a damaged diagnostics
 * lock.
 */
#include "reminders/notifications.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "platform/fake/fake_app.hpp"

namespace zentimo::reminders {
namespace {

using nlohmann::ordered_json;

platform::ShellConfig shell_config() {
  platform::ShellConfig config;
  config.identifier = "com.example.tracker";
  return config;
}

struct Notifications : ::testing::Test {
  platform::fake::FakeApp app{shell_config()};
  // The state object is shared with app, so the test can reach the same lock the code under test
  // records into.
  std::shared_ptr<NativeNotificationDiagnosticsState> state = std::make_shared<NativeNotificationDiagnosticsState>();
  std::int64_t ticks = 1000;
  // ticks++ yields the old value, so readings run 1000, 1001, 1002 and so on.
  Clock clock = [this] { return ticks++; };  // every reading is one millisecond later

  // The diagnostics state is registered before every test, because record_notification_result and
  // the payload look it up from app.
  void SetUp() override { app.manage(state); }
  // Dereferences without checking, so it is only used while the lock is intact.
  ordered_json payload() { return *notification_diagnostics_payload(app); }
  // The outcome told to the caller; empty while the service has not answered.
  std::optional<Result<>> send(const std::string& body) {
    // Held by shared_ptr so the callback's copy stays valid if the service answers after send
    // returns.
    auto outcome = std::make_shared<std::optional<Result<>>>();
    send_idle_reminder_notification(app, body, clock, [outcome](Result<> result) { *outcome = std::move(result); });
    // A copy taken now: it stays empty when the service holds its answer.
    return *outcome;
  }
  std::vector<std::string> programs() {
    std::vector<std::string> started;
    // Keeps only the program starts from the fake's call log, which is how the tests see whether
    // the sound player ran.
    for (const auto& call : app.calls())
      if (call.starts_with("app: start_program")) started.push_back(call);
    return started;
  }
};

TEST_F(Notifications, PermissionIsAlwaysGranted) {
  EXPECT_EQ(notification_permission(), "granted");
  EXPECT_EQ(request_notification_permission(), "granted");
}

TEST_F(Notifications, DiagnosticsBeforeAnyAttempt) {
  EXPECT_EQ(payload().dump(),
            R"({"platform":"testland","bundleIdentifier":"com.example.tracker","soundPath":"/sounds/reminder.oga",)"
            R"("lastAttemptAtMs":null,"lastSuccessAtMs":null,"lastSoundAtMs":null,"lastError":null,"lastSource":null})");
}

TEST_F(Notifications, PostsUnderTheApplicationIdentifierThenPlaysTheSound) {
  auto sent = send("Time to track");
  ASSERT_TRUE(sent && *sent);
  const auto posted = app.fake_notifications().posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].title, "Zentimo");
  EXPECT_EQ(posted[0].body, "Time to track");
  EXPECT_TRUE(posted[0].default_sound);
  EXPECT_FALSE(posted[0].wait_for_response);
  EXPECT_EQ(app.fake_notifications().app_identifier(), "com.example.tracker");
  // Exactly one program start: the desktop's sound player given the reminder sound path as its
  // only argument.
  EXPECT_EQ(programs(), std::vector<std::string>{"app: start_program test-player /sounds/reminder.oga"});
}

TEST_F(Notifications, SuccessFailureAndSuccessAgain) {
  auto first = std::make_shared<std::optional<Result<>>>();
  send_and_record_idle_reminder_notification(app, "first", "native-idle-reminder", clock,
                                             [first](Result<> result) { *first = std::move(result); });
  ASSERT_TRUE(*first && **first);
  // The attempt reads 1000 before posting; the success and sound times follow as the next two
  // readings.
  EXPECT_EQ(payload(), (ordered_json{{"platform", "testland"},
                                     {"bundleIdentifier", "com.example.tracker"},
                                     {"soundPath", "/sounds/reminder.oga"},
                                     {"lastAttemptAtMs", 1000},
                                     {"lastSuccessAtMs", 1001},
                                     {"lastSoundAtMs", 1002},
                                     {"lastError", nullptr},
                                     {"lastSource", "native-idle-reminder"}}));

  // Only the post fails; the next attempt reads 1003.
  app.failures.fail("notifications.post", "notification service unavailable");
  auto failed = send("second");
  ASSERT_TRUE(failed);
  ASSERT_FALSE(*failed);
  EXPECT_EQ(failed->error(), "notification service unavailable");
  auto after_failure = payload();
  EXPECT_EQ(after_failure["lastAttemptAtMs"], 1003);
  EXPECT_EQ(after_failure["lastSource"], "test-notification");
  EXPECT_EQ(after_failure["lastError"], "notification service unavailable");
  EXPECT_EQ(after_failure["lastSuccessAtMs"], 1001);  // the earlier success stays
  EXPECT_EQ(after_failure["lastSoundAtMs"], 1002);
  EXPECT_EQ(after_failure["bundleIdentifier"], "com.example.tracker");
  // The single start is still the one from the first send.
  EXPECT_EQ(programs().size(), 1u) << "no sound after a failed post";

  app.failures.clear("notifications.post");
  ASSERT_TRUE(*send("third"));
  auto after_success = payload();
  EXPECT_EQ(after_success["lastError"], nullptr);
  EXPECT_EQ(after_success["lastAttemptAtMs"], 1004);
  EXPECT_EQ(after_success["lastSuccessAtMs"], 1005);
  EXPECT_EQ(after_success["lastSoundAtMs"], 1006);
  EXPECT_EQ(app.fake_notifications().posted().size(), 2u);
}

TEST_F(Notifications, TheOutcomeWaitsForTheServiceAnswer) {
  // The fake keeps the post pending until answer is called.
  app.fake_notifications().hold_answers = true;
  auto outcome = std::make_shared<std::optional<Result<>>>();
  send_idle_reminder_notification(app, "later", clock, [outcome](Result<> result) { *outcome = std::move(result); });
  EXPECT_FALSE(*outcome);
  EXPECT_TRUE(programs().empty()) << "the sound waits for the post";
  // Nothing is recorded and no sound starts until the service answers.
  EXPECT_EQ(payload()["lastAttemptAtMs"], nullptr);

  ASSERT_TRUE(app.fake_notifications().answer(fail("the notification service did not answer within 10000 ms")));
  ASSERT_TRUE(*outcome);
  EXPECT_EQ((*outcome)->error(), "the notification service did not answer within 10000 ms");
  EXPECT_EQ(payload()["lastError"], "the notification service did not answer within 10000 ms");
  // The attempt time was read at send time, before the answer arrived.
  EXPECT_EQ(payload()["lastAttemptAtMs"], 1000) << "the attempt counts from when it began";
  EXPECT_TRUE(programs().empty());
}

// The post succeeds and only starting the player fails, which still makes the outcome an error
// with no success time.
TEST_F(Notifications, PostedButPlayerMissingCountsAsFailure) {
  app.failures.fail("start_program", "No such file or directory");
  auto sent = send("body");
  ASSERT_TRUE(sent);
  ASSERT_FALSE(*sent);
  EXPECT_EQ(sent->error(), "No such file or directory");
  EXPECT_EQ(app.fake_notifications().posted().size(), 1u);
  EXPECT_EQ(payload()["lastError"], "No such file or directory");
  EXPECT_EQ(payload()["lastSuccessAtMs"], nullptr);
}

// The sound test posts nothing, reads the attempt at 1000 and records under "test-sound".
TEST_F(Notifications, SoundTestWithThePlayerMissing) {
  app.failures.fail("start_program", "No such file or directory");
  auto answer = test_idle_reminder_sound(app, clock);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No such file or directory");
  auto after = payload();
  EXPECT_EQ(after["lastError"], "No such file or directory");
  EXPECT_EQ(after["lastSource"], "test-sound");
  EXPECT_EQ(after["lastAttemptAtMs"], 1000);
  EXPECT_EQ(after["lastSuccessAtMs"], nullptr);
  EXPECT_TRUE(app.fake_notifications().posted().empty());
}

// On success the sound test answers the full payload, with the attempt, success and sound at 1000,
// 1001 and 1002.
TEST_F(Notifications, SoundTestThatPlaysCountsAsSuccess) {
  auto answer = test_idle_reminder_sound(app, clock);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (ordered_json{{"platform", "testland"},
                                   {"bundleIdentifier", "com.example.tracker"},
                                   {"soundPath", "/sounds/reminder.oga"},
                                   {"lastAttemptAtMs", 1000},
                                   {"lastSuccessAtMs", 1001},
                                   {"lastSoundAtMs", 1002},
                                   {"lastError", nullptr},
                                   {"lastSource", "test-sound"}}));
  EXPECT_TRUE(app.fake_notifications().posted().empty());
  EXPECT_EQ(programs(), std::vector<std::string>{"app: start_program test-player /sounds/reminder.oga"});
}

// Throwing while the guard is held damages the lock. The send then still reports success because
// recording is skipped silently, but reading the diagnostics fails. The sound test fails too,
// since it answers the payload.
TEST_F(Notifications, DamagedLockSkipsRecordingAndFailsTheDiagnostics) {
  try {
    auto guard = state->diagnostics.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(*send("body"));
  auto answer = notification_diagnostics_payload(app);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kPoisonedLock);
  auto sound = test_idle_reminder_sound(app, clock);
  ASSERT_FALSE(sound);
  EXPECT_EQ(sound.error(), kPoisonedLock);
}

}  // namespace
}  // namespace zentimo::reminders
