#pragma once
// Waiting for a condition that something else brings about: another thread, another process, or
// the events `meanwhile` handles (a main loop's, say).
#include <chrono>
#include <functional>
#include <thread>

namespace zentimo::platform {

// Checks `done` until it answers true or `timeout` has passed, calling `meanwhile` between the
// checks (by default a short sleep); answers done().
inline bool wait_until(
    const std::function<bool()>& done, std::chrono::milliseconds timeout,
    const std::function<void()>& meanwhile = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    meanwhile();
  }
  return true;
}

}  // namespace zentimo::platform
