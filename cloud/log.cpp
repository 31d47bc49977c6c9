#include "cloud/log.hpp"

#include <cstdio>

namespace zentimo::cloud {

void write_log(LogLevel level, std::string_view text) {
  const char* name = level == LogLevel::info ? "info" : level == LogLevel::warning ? "warning" : "error";
  fmt::print(stderr, "zentimo-cloud {}: {}\n", name, text);
  std::fflush(stderr);
}

}  // namespace zentimo::cloud
