#pragma once
// Diagnostics: one line each on standard error, with a level. Codes, tokens and secrets never go here.
#include <fmt/core.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace zentimo::cloud {

enum class LogLevel { info, warning, error };

void write_log(LogLevel level, std::string_view text);

template <class... Args>
void log_info(fmt::format_string<Args...> format, Args&&... args) {
  write_log(LogLevel::info, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void log_warning(fmt::format_string<Args...> format, Args&&... args) {
  write_log(LogLevel::warning, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void log_error(fmt::format_string<Args...> format, Args&&... args) {
  write_log(LogLevel::error, fmt::format(format, std::forward<Args>(args)...));
}

// A warning that a flood would repeat: written at most every ten seconds, with the count since.
class ThrottledWarning {
 public:
  explicit ThrottledWarning(std::string_view what) : what_(what) {}
  void note();

 private:
  std::string_view what_;
  std::size_t count_ = 0;
  std::chrono::steady_clock::time_point next_{};
};

}  // namespace zentimo::cloud
