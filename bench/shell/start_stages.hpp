#pragma once
// The stages of one start, in milliseconds since the process was launched (ZENTIMO_LAUNCHED_AT_MS,
// set just before exec), and measured values (memory, CPU). Printed as one line of `name=value`
// pairs for bench/shell/run.
#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


namespace zentimo::bench {

inline double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class StartStages {
 public:
  StartStages() : launched_(std::getenv("ZENTIMO_LAUNCHED_AT_MS") ? std::stod(std::getenv("ZENTIMO_LAUNCHED_AT_MS"))
                                                                   : now_ms()) {
    mark("main");
  }
  // The first time only; `at_ms` is a wall-clock time in milliseconds since the epoch.
  void mark(const std::string& stage, double at_ms = now_ms()) {
    if (!has(stage)) marks_.emplace_back(stage, at_ms - launched_);
  }
  void value(const std::string& name, double value) { values_.emplace_back(name, value); }
  bool has(const std::string& stage) const {
    for (const auto& [name, at] : marks_)
      if (name == stage) return true;
    return false;
  }
  void print() const {
    std::string line;
    for (const auto& [name, at] : marks_) line += fmt::format("{}={:.1f} ", name, at);
    for (const auto& [name, value] : values_) line += fmt::format("{}={:.2f} ", name, value);
    fmt::print("{}\n", line);
    std::fflush(stdout);
  }

 private:
  double launched_;
  std::vector<std::pair<std::string, double>> marks_;
  std::vector<std::pair<std::string, double>> values_;
};

}  // namespace zentimo::bench
