#include "reminders/notifications.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/fake/fake_app.hpp"

namespace zentimo::reminders {
namespace {

using nlohmann::ordered_json;

constexpr const char* kMissingPlayer = "/nonexistent/zentimo-sound-player";

platform::ShellConfig shell_config() {
  platform::ShellConfig config;
  config.identifier = "com.example.tracker";
  return config;
}

struct Notifications : ::testing::Test {
  platform::fake::FakeApp app{shell_config()};
  std::shared_ptr<NativeNotificationDiagnosticsState> state = std::make_shared<NativeNotificationDiagnosticsState>();
  std::int64_t ticks = 1000;
  Clock clock = [this] { return ticks++; };  // every reading is one millisecond later

  void SetUp() override {
    state->sound = {.player = "true", .file = "/sounds/reminder.oga"};  // a player that exists and plays nothing
    app.manage(state);
  }
  ordered_json payload() { return *notification_diagnostics_payload(app); }
};

TEST_F(Notifications, PermissionIsAlwaysGranted) {
  EXPECT_EQ(notification_permission(), "granted");
  EXPECT_EQ(request_notification_permission(), "granted");
}

TEST_F(Notifications, DiagnosticsBeforeAnyAttempt) {
  EXPECT_EQ(payload().dump(),
            R"({"platform":"linux","bundleIdentifier":"com.example.tracker","soundPath":"/sounds/reminder.oga",)"
            R"("lastAttemptAtMs":null,"lastSuccessAtMs":null,"lastSoundAtMs":null,"lastError":null,"lastSource":null})");
}

TEST_F(Notifications, PostsUnderTheApplicationIdentifier) {
  ASSERT_TRUE(send_idle_reminder_notification(app, "Time to track", clock));
  const auto posted = app.fake_notifications().posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].title, "Zentimo");
  EXPECT_EQ(posted[0].body, "Time to track");
  EXPECT_TRUE(posted[0].default_sound);
  EXPECT_FALSE(posted[0].wait_for_response);
  EXPECT_EQ(app.fake_notifications().app_identifier(), "com.example.tracker");
}

TEST_F(Notifications, SuccessFailureAndSuccessAgain) {
  ASSERT_TRUE(send_and_record_idle_reminder_notification(app, "first", "native-idle-reminder", clock));
  EXPECT_EQ(payload(), (ordered_json{{"platform", "linux"},
                                     {"bundleIdentifier", "com.example.tracker"},
                                     {"soundPath", "/sounds/reminder.oga"},
                                     {"lastAttemptAtMs", 1000},
                                     {"lastSuccessAtMs", 1001},
                                     {"lastSoundAtMs", 1002},
                                     {"lastError", nullptr},
                                     {"lastSource", "native-idle-reminder"}}));

  app.failures.fail("notifications.post", "notification service unavailable");
  auto failed = send_idle_reminder_notification(app, "second", clock);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "notification service unavailable");
  auto after_failure = payload();
  EXPECT_EQ(after_failure["lastAttemptAtMs"], 1003);
  EXPECT_EQ(after_failure["lastSource"], "test-notification");
  EXPECT_EQ(after_failure["lastError"], "notification service unavailable");
  EXPECT_EQ(after_failure["lastSuccessAtMs"], 1001);  // the earlier success stays
  EXPECT_EQ(after_failure["lastSoundAtMs"], 1002);
  EXPECT_EQ(after_failure["bundleIdentifier"], "com.example.tracker");

  app.failures.clear("notifications.post");
  ASSERT_TRUE(send_idle_reminder_notification(app, "third", clock));
  auto after_success = payload();
  EXPECT_EQ(after_success["lastError"], nullptr);
  EXPECT_EQ(after_success["lastAttemptAtMs"], 1004);
  EXPECT_EQ(after_success["lastSuccessAtMs"], 1005);
  EXPECT_EQ(after_success["lastSoundAtMs"], 1006);
  EXPECT_EQ(app.fake_notifications().posted().size(), 2u);
}

TEST_F(Notifications, PostedButPlayerMissingCountsAsFailure) {
  state->sound.player = kMissingPlayer;
  auto sent = send_idle_reminder_notification(app, "body", clock);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "No such file or directory");
  EXPECT_EQ(app.fake_notifications().posted().size(), 1u);
  EXPECT_EQ(payload()["lastError"], "No such file or directory");
  EXPECT_EQ(payload()["lastSuccessAtMs"], nullptr);
}

TEST_F(Notifications, SoundTestWithThePlayerMissing) {
  state->sound.player = kMissingPlayer;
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

TEST_F(Notifications, SoundTestThatPlaysCountsAsSuccess) {
  auto answer = test_idle_reminder_sound(app, clock);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (ordered_json{{"platform", "linux"},
                                   {"bundleIdentifier", "com.example.tracker"},
                                   {"soundPath", "/sounds/reminder.oga"},
                                   {"lastAttemptAtMs", 1000},
                                   {"lastSuccessAtMs", 1001},
                                   {"lastSoundAtMs", 1002},
                                   {"lastError", nullptr},
                                   {"lastSource", "test-sound"}}));
  EXPECT_TRUE(app.fake_notifications().posted().empty());
}

// Children of this process that have ended but were never waited for.
int zombie_children() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    std::istringstream(line.substr(line.rfind(')') + 1)) >> state >> parent;
    if (state == 'Z' && parent == getpid()) ++zombies;
  }
  return zombies;
}

TEST_F(Notifications, FinishedPlayersAreReaped) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(play_idle_reminder_sound(state->sound));
  // The players end at once; give the reapers up to ten seconds to collect them.
  for (int wait = 0; wait < 100 && zombie_children() > 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(zombie_children(), 0);
}

TEST_F(Notifications, DamagedLockSkipsRecordingAndFailsTheDiagnostics) {
  try {
    auto guard = state->diagnostics.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(send_idle_reminder_notification(app, "body", clock));
  auto answer = notification_diagnostics_payload(app);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kPoisonedLock);
  auto sound = test_idle_reminder_sound(app, clock);
  ASSERT_FALSE(sound);
  EXPECT_EQ(sound.error(), kPoisonedLock);
}

}  // namespace
}  // namespace zentimo::reminders
