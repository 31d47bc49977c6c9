// The ticker thread and a stream of pushes share the ticker record; run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>

#include "tray/tests/tray_fixture.hpp"
#include "tray/ticker.hpp"

namespace zentimo::tray {
namespace {

using namespace testing;

TEST(TickerRace, PushesWhileTheTickerRuns) {
  TrayFixture fixture;
  // Every reading moves the clock on by ten seconds, so reminders fall due and gaps occur.
  Clock clock = [&fixture] { return fixture.now.fetch_add(10 * kSecond); };
  std::atomic<bool> pushing{true};
  std::atomic<int> wake_ups{0};
  std::thread ticker([&] {
    run_tray_ticker(fixture.app, *fixture.ticker->ticker, clock, fixture.calls, [&] {
      std::this_thread::yield();
      ++wake_ups;
      return pushing.load();
    });
  });

  // At least 2000 pushes, and on until the ticker has woken up often enough to overlap them.
  for (int i = 0; i < 2000 || wake_ups < 200; ++i) {
    auto state = i % 3 == 0 ? idle_state(reminder_on(1, 1)) : running_state(T + i, i % 2 ? "c1" : "c2");
    if (i % 5 == 0) state.timer_kind = TimerKind::paused;
    ASSERT_TRUE(set_tray_state(fixture.app, state, clock));
  }
  pushing = false;
  ticker.join();

  // A last push and wake-up on one thread: the record and title follow it.
  ASSERT_TRUE(set_tray_state(fixture.app, running_state(T, "c1"), clock));
  tray_ticker_wake_up(fixture.app, *fixture.ticker->ticker, fixture.now, clock, fixture.calls);
  EXPECT_EQ(fixture.record().state.timer_kind, TimerKind::running);
  EXPECT_TRUE(fixture.tray()->title().ends_with(" Acme"));
}

}  // namespace
}  // namespace zentimo::tray
