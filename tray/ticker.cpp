/*
 * Computes the tray title from the shared record and runs the once-a-second loop that refreshes
 * it. The spawned thread sleeps for up to a second, waking early on a stop request. Each wake-up
 * reads the clock, reports a gap of a minute or more since the previous wake-up, then under the
 * record's lock builds the title and takes any due idle reminder. The tray update and the reminder
 * call happen after the lock is released. Each wake-up's clock reading becomes the next wake-up's
 * last_tick_ms.
 */
#include "tray/ticker.hpp"

#include <fmt/core.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace zentimo::tray {

namespace {

// Counted in code points, so the byte length of a shortened name varies with its characters.
constexpr std::size_t kTitleNameLength = 18;  // code points

// A paused timer reports accumulated_ms; otherwise the time since started_at_ms, which must be
// present. The caller checks that first.
std::int64_t elapsed_ms(const TrayState& record, std::int64_t now_ms) {
  if (record.timer_kind == TimerKind::paused) return record.accumulated_ms;
  std::int64_t elapsed = 0;
  // A start far before `now_ms` holds at the longest time instead of overflowing.
  if (__builtin_sub_overflow(now_ms, *record.started_at_ms, &elapsed))
    return now_ms >= 0 ? std::numeric_limits<std::int64_t>::max() : 0;
  return elapsed;
}

// The first 18 code points and "..." when the name is longer; never cuts inside a character.
std::string title_label(const std::string& name) {
  // A byte of the form 10xxxxxx continues a character and is not counted. When the 19th character
  // starts, the bytes before it are kept and "..." is added: 20 ASCII letters give the first 18
  // plus "...", while exactly 18 come back unchanged.
  std::size_t code_points = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (code_points == kTitleNameLength) return name.substr(0, i) + "...";
    ++code_points;
  }
  return name;
}

// One period, cut short when the thread is asked to stop.
bool sleep_one_second(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
  return !stop.stop_requested();
}

}  // namespace

// Empty unless paused, or running with a start time. Negative elapsed time clamps to zero seconds.
// For example, 3 723 000 ms gives "01:02:03", with "⏸ " in front when paused; hours are not
// wrapped, so 100 hours prints "100:00:00". The name of the first customer whose id matches the
// active id is appended.
std::string tray_title_value_from(const TrayTickerInner& snapshot, std::int64_t now_ms) {
  const TrayState& record = snapshot.state;
  const bool paused = record.timer_kind == TimerKind::paused;
  const bool running = record.timer_kind == TimerKind::running && record.started_at_ms;
  if (!paused && !running) return "";

  const std::int64_t seconds = std::max<std::int64_t>(elapsed_ms(record, now_ms) / 1000, 0);
  std::string title = fmt::format("{}{:02}:{:02}:{:02}", paused ? "⏸ " : "", seconds / 3600, seconds % 3600 / 60,
                                  seconds % 60);
  if (record.active_customer_id) {
    for (const auto& customer : record.customers) {
      if (customer.id != *record.active_customer_id) continue;
      title += ' ';
      title += title_label(customer.name);
      break;
    }
  }
  return title;
}

std::int64_t tray_ticker_wake_up(platform::App& app, Locked<TrayTickerInner>& ticker, std::int64_t last_tick_ms,
                                 const Clock& clock, const TickerCalls& calls) {
  const std::int64_t now = clock();
  // The gap is measured against the previous wake-up, so a suspended process reports the time it
  // last ran.
  if (now - last_tick_ms >= kHeartbeatGapMs) calls.heartbeat_gap(last_tick_ms);

  std::string title;
  bool remind = false;
  {
    auto record = ticker.lock();
    // A lock that cannot be taken skips the title and the reminder for this tick but still moves
    // the baseline forward.
    if (!record) return now;
    // Reads the clock again for the title; the gap check and the reminder use the earlier reading.
    title = tray_title_value_from(**record, clock());
    auto& [state, schedule] = **record;
    remind = reminders::take_due_idle_reminder(schedule, state.timer_kind, state.reminder, now);
  }
  // The result of set_title is ignored, and the title is skipped while the tray is missing.
  if (auto tray = app.tray(kTrayId)) (void)tray->set_title(title);
  if (remind) calls.send_idle_reminder();
  return now;
}

void run_tray_ticker(platform::App& app, Locked<TrayTickerInner>& ticker, const Clock& clock, const TickerCalls& calls,
                     const TickerSleep& sleep) {
  // The first wake-up measures its gap from the thread's start.
  std::int64_t last_tick_ms = clock();
  while (sleep()) last_tick_ms = tray_ticker_wake_up(app, ticker, last_tick_ms, clock, calls);
}

void spawn_tray_ticker(platform::App& app, SharedTicker ticker, Clock clock, TickerCalls calls) {
  // Captures app by reference, so the application must outlive the thread, which it joins when the
  // event loop ends.
  auto spawned = app.spawn(kTickerThreadName, [&app, ticker = std::move(ticker), clock = std::move(clock),
                                               calls = std::move(calls)](std::stop_token stop) {
    run_tray_ticker(app, *ticker, clock, calls, [&stop] { return sleep_one_second(stop); });
  });
  // Failing to start the thread ends the process with EXIT_FAILURE.
  if (!spawned) {
    fmt::print(stderr, "error: failed to spawn tray ticker thread\n");
    std::exit(EXIT_FAILURE);
  }
}

}  // namespace zentimo::tray
