#pragma once
// The shell clock: wall-clock milliseconds since 1970-01-01 UTC, truncated; before the epoch reads 0.
// Injected everywhere it is read, so schedules are tested with fixed times.
#include <chrono>
#include <cstdint>
#include <functional>

namespace zentimo {

using Clock = std::function<std::int64_t()>;

inline std::int64_t system_clock_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace zentimo
