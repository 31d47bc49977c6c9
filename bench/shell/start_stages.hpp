#pragma once
// The stages of one start, in milliseconds since the process was launched (ZENTIMO_LAUNCHED_AT_MS,
// set just before exec), and the proportional set size of the process and its web processes once
// the page has loaded. Printed as one line of `name=value` pairs for bench/shell/run.
#include <fmt/core.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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
  // The first time only.
  void mark(const std::string& stage) {
    for (const auto& [name, at] : marks_)
      if (name == stage) return;
    marks_.emplace_back(stage, now_ms() - launched_);
  }
  bool has(const std::string& stage) const {
    for (const auto& [name, at] : marks_)
      if (name == stage) return true;
    return false;
  }
  void print() const {
    std::string line;
    for (const auto& [name, at] : marks_) line += fmt::format("{}={:.1f} ", name, at);
    fmt::print("{}pss_kib={}\n", line, pss_kib_with_children());
  }

 private:
  static long pss_kib(int pid) {
    std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
    std::string line;
    while (std::getline(rollup, line))
      if (line.starts_with("Pss:")) return std::stol(line.substr(4));
    return 0;
  }
  // This process and every process started by it (the web and network processes).
  static long pss_kib_with_children() {
    long total = pss_kib(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string text;
      if (!std::getline(stat, text) || text.rfind(')') == std::string::npos) continue;
      char state = 0;
      int parent = 0;
      std::istringstream(text.substr(text.rfind(')') + 1)) >> state >> parent;
      if (parent == getpid()) total += pss_kib(std::stoi(entry.path().filename().string()));
    }
    return total;
  }
  double launched_;
  std::vector<std::pair<std::string, double>> marks_;
};

}  // namespace zentimo::bench
