#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace zentimo::cloud {

// Milliseconds since the epoch; injected so expiry and lockout are tested without sleeping.
using Clock = std::function<std::int64_t()>;

inline std::int64_t system_clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ISO 8601 in UTC with microseconds and an explicit offset, the way the hosted database writes them.
std::string iso_timestamp(std::int64_t epoch_ms);

}  // namespace zentimo::cloud
