/*
 * Writes one line per call to standard error with a level name and flushes it, and limits repeated
 * warnings to one line per ten seconds carrying a count.
 */
#include "cloud/log.hpp"

#include <cstdio>

namespace zentimo::cloud {

void write_log(LogLevel level, std::string_view text) {
  const char* name = level == LogLevel::info ? "info" : level == LogLevel::warning ? "warning" : "error";
  fmt::print(stderr, "zentimo-cloud {}: {}\n", name, text);
  std::fflush(stderr);
}

void ThrottledWarning::note() {
  ++count_;
  const auto now = std::chrono::steady_clock::now();
  // Notes that come before the deadline are only counted, and the next written line reports them.
  if (now < next_) return;
  log_warning("{} ({} in the last 10 s)", what_, count_);
  count_ = 0;
  next_ = now + std::chrono::seconds(10);
}

}  // namespace zentimo::cloud
