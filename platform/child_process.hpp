#pragma once
// A program in a child process (POSIX): started, signalled, reaped. Whoever holds it owns the
// child: one still running when it goes is killed and reaped, so no test or benchmark leaves
// one behind.
//
//   auto cloud = ChildProcess::start({"zentimo-cloud", "serve"}, {.output = log_path});
//   cloud->signal(SIGTERM);
//   cloud->wait();   // 0, or 128 + the signal that ended it
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace zentimo::platform {

struct ChildOptions {
  // "NAME=value" each; empty: this process's environment.
  std::vector<std::string> environment = {};
  // Standard output and error are appended to this file (made if missing); empty: this process's.
  std::filesystem::path output = {};
};

class ChildProcess {
 public:
  // argv[0] is looked up on PATH when it holds no slash. An error text when it cannot be started.
  static Result<ChildProcess> start(const std::vector<std::string>& argv, const ChildOptions& options = {});

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Reaps the child without waiting when it has ended.
  bool running();
  // Sends `signal` while it runs.
  void signal(int signal);
  // Once it has ended: its exit code, or 128 + the signal that ended it.
  std::optional<int> status();
  // Waits for the end; answers status().
  int wait();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  void reaped(int raw);
  void end();  // kills and reaps it while it runs

  pid_t pid_ = 0;  // 0 once moved from
  std::optional<int> status_;
};

// This program's own executable file.
Result<std::filesystem::path> this_program();

}  // namespace zentimo::platform
