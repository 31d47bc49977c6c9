#include "tray/tray_intake.hpp"

#include <gtest/gtest.h>

#include "tray/tests/tray_fixture.hpp"

namespace zentimo::tray {
namespace {

using namespace testing;

TEST(TrayMenuSignature, CoversKindActiveAndEveryCustomer) {
  auto state = running_state(T);
  EXPECT_EQ(tray_menu_signature(state), "timer:running|active:c1|customer:c1:Acme:p|customer:c2:Beta:u");
  state.active_customer_id.reset();
  state.customers.clear();
  EXPECT_EQ(tray_menu_signature(state), "timer:running|active:");
  state.away_pending = true;
  EXPECT_EQ(tray_menu_signature(state), "timer:running|active:|away") << "the away choices change the menu";
}

struct SetTrayState : ::testing::Test, TrayFixture {};

TEST_F(SetTrayState, FirstPushBuildsTheMenuEvenWhenIdleAndEmpty) {
  TrayState state;
  state.timer_kind = TimerKind::idle;
  ASSERT_TRUE(set_tray_state(app, state, clock));
  EXPECT_EQ(tray()->menu_sets(), 1);
  EXPECT_EQ(tray()->title_sets(), 1);
  EXPECT_EQ(tray()->title(), "");
  EXPECT_EQ(**signature->signature.lock(), "timer:idle|active:");
}

TEST_F(SetTrayState, IdenticalPushesBuildTheMenuOnceAndSetTheTitleEachTime) {
  now = T + 65 * kSecond;
  ASSERT_TRUE(set_tray_state(app, running_state(T), clock));
  ASSERT_TRUE(set_tray_state(app, running_state(T), clock));
  EXPECT_EQ(tray()->menu_sets(), 1);
  EXPECT_EQ(tray()->title_sets(), 2);
  EXPECT_EQ(tray()->title(), "00:01:05 Acme");
  EXPECT_EQ(tray()->menu(), build_tray_menu(running_state(T)));
}

TEST_F(SetTrayState, OnlyMenuInputsRebuildTheMenu) {
  struct Case {
    const char* name;
    void (*change)(TrayState&);
    bool rebuilds;
  };
  const Case cases[] = {
      {"start time", [](TrayState& s) { s.started_at_ms = T - kMinute; }, false},
      {"accumulated time", [](TrayState& s) { s.accumulated_ms = 5000; }, false},
      {"reminder", [](TrayState& s) { s.reminder = reminder_on(3, 3); }, false},
      {"kind", [](TrayState& s) { s.timer_kind = TimerKind::paused; }, true},
      {"active customer", [](TrayState& s) { s.active_customer_id = "c2"; }, true},
      {"unpinned customer renamed", [](TrayState& s) { s.customers[1].name = "Beta Ltd"; }, true},
      {"customer pinned", [](TrayState& s) { s.customers[1].is_pinned = true; }, true},
      {"customer added", [](TrayState& s) { s.customers.push_back({"c3", "Gamma", false}); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrayFixture fixture;
    ASSERT_TRUE(set_tray_state(fixture.app, running_state(T), fixture.clock));
    auto changed = running_state(T);
    c.change(changed);
    ASSERT_TRUE(set_tray_state(fixture.app, changed, fixture.clock));
    EXPECT_EQ(fixture.tray()->menu_sets(), c.rebuilds ? 2 : 1);
    EXPECT_EQ(fixture.tray()->title_sets(), 2);
  }
}

TEST_F(SetTrayState, TitleIsSetAtOnce) {
  now = T + 3 * kSecond;
  ASSERT_TRUE(set_tray_state(app, running_state(T), clock));
  EXPECT_EQ(tray()->title(), "00:00:03 Acme");
  auto paused = running_state(T);
  paused.timer_kind = TimerKind::paused;
  paused.accumulated_ms = 45'000;
  paused.active_customer_id = "gone";
  ASSERT_TRUE(set_tray_state(app, paused, clock));
  EXPECT_EQ(tray()->title(), "⏸ 00:00:45");
}

TEST_F(SetTrayState, StoresThePushAndArmsTheReminder) {
  ASSERT_TRUE(set_tray_state(app, running_state(T - kMinute), clock));
  now = T + kMinute;
  auto idle = idle_state(reminder_on(10, 30));
  ASSERT_TRUE(set_tray_state(app, idle, clock));
  const auto stored = record();
  EXPECT_EQ(stored.state, idle);
  EXPECT_EQ(stored.schedule.idle_since_ms, T + kMinute);
  EXPECT_EQ(stored.schedule.next_reminder_at_ms, T + 11 * kMinute);
}

TEST(SetTrayStateWithoutTray, SucceedsAndStillStoresThePush) {
  TrayFixture fixture(false);
  ASSERT_TRUE(set_tray_state(fixture.app, idle_state(), fixture.clock));
  EXPECT_EQ(fixture.record().state.timer_kind, TimerKind::idle);
  EXPECT_EQ(fixture.record().schedule.next_reminder_at_ms, T + 10 * kMinute);
  EXPECT_EQ(**fixture.signature->signature.lock(), std::nullopt);
}

TEST_F(SetTrayState, MenuFailureKeepsTheOldSignatureSoTheNextPushRetries) {
  ASSERT_TRUE(set_tray_state(app, idle_state(), clock));
  app.failures.fail("tray.set_menu", "menu refused");
  auto failed = set_tray_state(app, running_state(T), clock);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "menu refused");
  EXPECT_EQ(tray()->title_sets(), 1);  // no title from the failed push
  EXPECT_EQ(record().state.timer_kind, TimerKind::running);
  EXPECT_EQ(**signature->signature.lock(), tray_menu_signature(idle_state()));

  app.failures.clear("tray.set_menu");
  ASSERT_TRUE(set_tray_state(app, running_state(T), clock));
  EXPECT_EQ(tray()->menu_sets(), 2);
}

TEST_F(SetTrayState, TitleFailureIsAnsweredAfterTheMenuWasInstalled) {
  app.failures.fail("tray.set_title", "title refused");
  auto failed = set_tray_state(app, running_state(T), clock);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "title refused");
  app.failures.clear("tray.set_title");
  ASSERT_TRUE(set_tray_state(app, running_state(T), clock));
  EXPECT_EQ(tray()->menu_sets(), 1);
}

TEST_F(SetTrayState, DamagedTickerLockChangesNothing) {
  damage(*ticker->ticker);
  auto failed = set_tray_state(app, running_state(T), clock);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), kPoisonedLock);
  EXPECT_EQ(tray()->menu_sets(), 0);
  EXPECT_EQ(tray()->title_sets(), 0);
}

TEST_F(SetTrayState, DamagedSignatureLockAnswersAfterStoringThePush) {
  damage(signature->signature);
  auto failed = set_tray_state(app, running_state(T), clock);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), kPoisonedLock);
  EXPECT_EQ(record().state.timer_kind, TimerKind::running);
  EXPECT_EQ(tray()->menu_sets(), 0);
}

}  // namespace
}  // namespace zentimo::tray
