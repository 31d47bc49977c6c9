#pragma once
// Away signals: what the desktop says about the user (the system sleeps, the screen locks, keyboard
// and pointer go untouched) turned into the page's idle signals, each with the instant the user
// left. The trackers are plain logic; the watch wires them to the window shell and the ticker.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/locked.hpp"
#include "platform/platform.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell {

inline constexpr const char* kInputIdleThreadName = "bw-input-idle";
// Input idle is asked this often, and sooner when the threshold is nearer.
inline constexpr std::int64_t kInputIdlePollMs = 12'000;
inline constexpr std::int64_t kInputIdleSoonestPollMs = 250;
inline constexpr const char* kInputIdleUnavailable = "Idle detection from input is not available on this desktop";

struct IdleSignal {
  std::string type;
  std::int64_t occurred_at_ms = 0;
  bool operator==(const IdleSignal&) const = default;
};

// Sleep and screen lock, as the desktop reports them on the main thread, and the ticker's gaps.
class AwayTracker {
 public:
  // Before sleeping, remembers the instant. On waking: "sleep" at that instant when the sleep lasted
  // as long as a heartbeat gap (an aborted suspend stops nothing), then "wake".
  std::vector<IdleSignal> sleep(bool sleeping, std::int64_t now_ms);
  // A ticker gap that began once the system announced its sleep is that sleep, told by sleep().
  bool gap_is_sleep(std::int64_t last_tick_ms) const;
  // On unlocking: "screen-lock" at the lock instant when the lock lasted at least the threshold (a
  // short lock is a coffee, not an absence).
  std::optional<IdleSignal> lock(bool locked, std::int64_t now_ms, std::int64_t threshold_ms);
  bool locked() const { return locked_since_.has_value(); }

 private:
  std::optional<std::int64_t> asleep_since_;
  std::optional<std::int64_t> woke_at_;
  std::optional<std::int64_t> locked_since_;
};

// What one look at the input-idle time gives: a signal to send, and when to look again.
struct InputIdlePoll {
  std::optional<IdleSignal> signal;
  std::int64_t next_in_ms = kInputIdlePollMs;
};

// Keyboard and pointer untouched for the threshold: one "input-idle" per absence, at the last input.
class InputIdleTracker {
 public:
  InputIdlePoll polled(std::int64_t idle_ms, std::int64_t now_ms, std::int64_t threshold_ms);

 private:
  std::optional<std::int64_t> told_last_input_ms_;
};

// Whether input idle is watched: the page asks for it and a timer runs.
bool watches_input_idle(const tray::TrayState& state);
// The page's idle threshold, or the override of the tests.
std::int64_t away_threshold_ms(const tray::TrayState& state, std::optional<std::int64_t> override_ms);

enum class InputIdleSupport { unknown, available, unavailable };

// Registered state object: the trackers behind one lock, and the input-idle thread's wake-up.
struct AwayState {
  Locked<AwayTracker> tracker;
  // Tests only: a threshold in place of the page's minutes.
  std::optional<std::int64_t> threshold_override_ms;
  std::atomic<InputIdleSupport> input_idle = InputIdleSupport::unknown;

  // Tells the input-idle thread that the tray state changed.
  void changed();
  std::mutex mutex;
  std::condition_variable_any wake;
  std::uint64_t changes = 0;
};

// Main thread, at start-up: follows sleep and lock, and starts the input-idle thread (owned by the
// application). The ticker's gaps go through heartbeat_gap.
void watch_away(platform::App& app, const Clock& clock);

// For the ticker: sends "heartbeat-gap" unless the gap is a sleep that the desktop announced.
void heartbeat_gap(platform::App& app, std::int64_t last_tick_ms);

}  // namespace zentimo::shell
