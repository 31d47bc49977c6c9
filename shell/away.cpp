#include "shell/away.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>

#include "shell/page_events.hpp"
#include "tray/ticker.hpp"

namespace zentimo::shell {

namespace {

// The last tick before a sleep may come a little before the system announces it.
constexpr std::int64_t kTickSlackMs = 2'000;
// Idle times read a moment apart name the same last input within this.
constexpr std::int64_t kSameInputSlackMs = 1'000;

}  // namespace

std::vector<IdleSignal> AwayTracker::sleep(bool sleeping, std::int64_t now_ms) {
  if (sleeping) {
    if (!asleep_since_ || woke_at_) {
      asleep_since_ = now_ms;
      woke_at_.reset();
    }
    return {};
  }
  std::vector<IdleSignal> signals;
  if (asleep_since_ && !woke_at_) {
    woke_at_ = now_ms;
    if (now_ms - *asleep_since_ >= tray::kHeartbeatGapMs)
      // A screen locked before the sleep is when the user left.
      signals.push_back({"sleep", std::min(*asleep_since_, locked_since_.value_or(*asleep_since_))});
  }
  signals.push_back({"wake", now_ms});
  return signals;
}

bool AwayTracker::gap_is_sleep(std::int64_t last_tick_ms) const {
  return asleep_since_ && last_tick_ms + kTickSlackMs >= *asleep_since_ && (!woke_at_ || last_tick_ms <= *woke_at_);
}

std::optional<IdleSignal> AwayTracker::lock(bool locked, std::int64_t now_ms, std::int64_t threshold_ms) {
  if (locked) {
    if (!locked_since_) locked_since_ = now_ms;
    return std::nullopt;
  }
  const auto since = std::exchange(locked_since_, std::nullopt);
  if (!since || now_ms - *since < threshold_ms) return std::nullopt;
  return IdleSignal{"screen-lock", *since};
}

InputIdlePoll InputIdleTracker::polled(std::int64_t idle_ms, std::int64_t now_ms, std::int64_t threshold_ms) {
  if (idle_ms < threshold_ms)
    return {std::nullopt, std::clamp(threshold_ms - idle_ms, kInputIdleSoonestPollMs, kInputIdlePollMs)};
  const std::int64_t last_input_ms = now_ms - idle_ms;
  if (told_last_input_ms_ && last_input_ms <= *told_last_input_ms_ + kSameInputSlackMs) return {};
  told_last_input_ms_ = last_input_ms;
  return {IdleSignal{"input-idle", last_input_ms}, kInputIdlePollMs};
}

bool watches_input_idle(const tray::TrayState& state) {
  return state.input_idle && state.timer_kind == tray::TimerKind::running;
}

std::int64_t away_threshold_ms(const tray::TrayState& state, std::optional<std::int64_t> override_ms) {
  if (override_ms) return *override_ms;
  return std::clamp<std::int64_t>(state.idle_threshold_minutes, 0, 1'000'000) * 60'000;
}

void AwayState::changed() {
  {
    std::lock_guard lock(mutex);
    ++changes;
  }
  wake.notify_all();
}

namespace {

std::optional<tray::TrayState> tray_state(platform::App& app) {
  auto record = app.state<tray::TrayTickerState>().ticker->lock();
  if (!record) return std::nullopt;
  return (*record)->state;
}

void send(platform::App& app, const IdleSignal& signal) {
  dispatch_system_idle_signal(app, signal.type, signal.occurred_at_ms);
}

// The input-idle thread: asks the desktop only while a timer runs and the page wants it, and
// otherwise sleeps until the tray state changes.
void run_input_idle(platform::App& app, const Clock& clock, std::stop_token stop) {
  auto& away = app.state<AwayState>();
  auto opened = app.open_input_idle();
  if (!opened) {
    // Said before it is known, so whoever waits for the support also waits for the line.
    fmt::print(stderr, "warning: {}: {}\n", kInputIdleUnavailable, opened.error());
    away.input_idle = InputIdleSupport::unavailable;
    return;
  }
  const auto source = std::move(*opened);
  fmt::print(stderr, "info: Idle detection from input uses {}\n", source->name());
  away.input_idle = InputIdleSupport::available;

  InputIdleTracker tracker;
  bool told_failure = false;
  std::uint64_t seen = 0;
  while (!stop.stop_requested()) {
    std::optional<std::int64_t> wait_ms;
    if (auto state = tray_state(app); state && watches_input_idle(*state)) {
      wait_ms = kInputIdlePollMs;
      if (auto idle = source->idle_ms()) {
        const std::int64_t now = clock();
        // Input from before the timer started says nothing about this timer's work.
        const std::int64_t since_start = state->started_at_ms ? now - *state->started_at_ms : *idle;
        const auto poll = tracker.polled(std::clamp<std::int64_t>(*idle, 0, std::max<std::int64_t>(since_start, 0)), now,
                                         away_threshold_ms(*state, away.threshold_override_ms));
        if (poll.signal) send(app, *poll.signal);
        wait_ms = poll.next_in_ms;
      } else if (!std::exchange(told_failure, true)) {
        fmt::print(stderr, "warning: Cannot read the input idle time from {}: {}\n", source->name(), idle.error());
      }
    }
    std::unique_lock lock(away.mutex);
    const auto changed = [&] { return away.changes != seen; };
    if (wait_ms) away.wake.wait_for(lock, stop, std::chrono::milliseconds(*wait_ms), changed);
    else away.wake.wait(lock, stop, changed);
    seen = away.changes;
  }
}

}  // namespace

void watch_away(platform::App& app, const Clock& clock) {
  auto& away = app.state<AwayState>();
  app.watch_away({
      .sleep =
          [&app, &away, clock](bool sleeping) {
            std::vector<IdleSignal> signals;
            if (auto tracker = away.tracker.lock()) signals = (*tracker)->sleep(sleeping, clock());
            for (const auto& signal : signals) send(app, signal);
          },
      .lock =
          [&app, &away, clock](bool locked) {
            const auto state = tray_state(app);
            const auto threshold = away_threshold_ms(state.value_or(tray::TrayState{}), away.threshold_override_ms);
            std::optional<IdleSignal> signal;
            if (auto tracker = away.tracker.lock()) signal = (*tracker)->lock(locked, clock(), threshold);
            if (signal) send(app, *signal);
          },
  });
  if (auto spawned = app.spawn(kInputIdleThreadName, [&app, clock](std::stop_token stop) { run_input_idle(app, clock, stop); });
      !spawned)
    fmt::print(stderr, "warning: {}: {}\n", kInputIdleUnavailable, spawned.error());
}

void heartbeat_gap(platform::App& app, std::int64_t last_tick_ms) {
  if (auto tracker = app.state<AwayState>().tracker.lock(); tracker && (*tracker)->gap_is_sleep(last_tick_ms)) return;
  dispatch_system_idle_signal(app, "heartbeat-gap", last_tick_ms);
}

}  // namespace zentimo::shell
