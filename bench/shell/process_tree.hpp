#pragma once
// What a process and every process it started (WebKit's web and network processes) use together:
// proportional set size, and CPU time, read from /proc.
#include <fmt/core.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zentimo::bench {

// The fields of /proc/<pid>/stat after the command name: state is field 3, utime and stime 14 and 15.
inline std::vector<std::string> stat_fields(int pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text;
  if (!std::getline(stat, text) || text.rfind(')') == std::string::npos) return {};
  std::istringstream rest(text.substr(text.rfind(')') + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// `root` and its descendants.
inline std::vector<int> process_tree(int root = getpid()) {
  std::vector<std::pair<int, int>> parents;  // pid, parent
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto fields = stat_fields(std::stoi(name)); fields.size() > 1)
      parents.emplace_back(std::stoi(name), std::stoi(fields[1]));
  }
  std::vector<int> tree{root};
  for (std::size_t next = 0; next < tree.size(); ++next)
    for (const auto& [pid, parent] : parents)
      if (parent == tree[next]) tree.push_back(pid);
  return tree;
}

inline long pss_kib(int pid) {
  std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
  std::string line;
  while (std::getline(rollup, line))
    if (line.starts_with("Pss:")) return std::stol(line.substr(4));
  return 0;
}

inline long tree_pss_kib(int root = getpid()) {
  long total = 0;
  for (int pid : process_tree(root)) total += pss_kib(pid);
  return total;
}

// User and system CPU time of the tree, in seconds.
inline double tree_cpu_seconds(int root = getpid()) {
  long ticks = 0;
  for (int pid : process_tree(root))
    if (auto fields = stat_fields(pid); fields.size() > 12) ticks += std::stol(fields[11]) + std::stol(fields[12]);
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace zentimo::bench
