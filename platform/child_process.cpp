/*
 * Starts a program with posix_spawnp and tracks it through a pid and an optional status, which is
 * set once, when the child is reaped. running(), status() and signal() poll with WNOHANG, wait()
 * blocks, and end() kills and then reaps. A moved-from object holds pid 0, so none of these touch
 * any process. this_program reads the executable's path from /proc/self/exe.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

// The process environment, passed to the child when no explicit environment is given.
extern char** environ;

namespace zentimo::platform {

Result<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (argv.empty()) return fail("no program to start");
  std::vector<char*> arguments, environment;
  // posix_spawnp takes char* arrays. The pointers come from argv and options, which outlive the
  // spawn call.
  for (const auto& text : argv) arguments.push_back(const_cast<char*>(text.c_str()));
  arguments.push_back(nullptr);
  for (const auto& text : options.environment) environment.push_back(const_cast<char*>(text.c_str()));
  environment.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.output.empty()) {
    // With O_APPEND the output is added after any existing content, and a missing file is created
    // with mode 0600. Standard error is then duplicated from standard output, so both streams go
    // to that file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  // Nothing else of this process (sockets, pipes) goes with it.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  // posix_spawnp reports failure through its return value, not errno, so that value is what
  // strerror formats; a missing program gives "No such file or directory".
  const int error = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(),
                                 options.environment.empty() ? environ : environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return fail("cannot start " + argv[0] + ": " + std::strerror(error));
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), status_(std::move(other.status_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Kills and reaps whatever child this object already owned before taking over other's.
    end();
    pid_ = std::exchange(other.pid_, 0);
    status_ = std::move(other.status_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { end(); }

void ChildProcess::end() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

// The exit code as is, or 128 plus the signal number, so SIGTERM (15) reads 143.
void ChildProcess::reaped(int raw) { status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

bool ChildProcess::running() {
  int raw = 0;
  // Once status_ is set the pid is never waited on or signalled again.
  if (pid_ > 0 && !status_ && waitpid(pid_, &raw, WNOHANG) == pid_) reaped(raw);
  return pid_ > 0 && !status_;
}

void ChildProcess::signal(int signal) {
  if (running()) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::status() {
  running();
  return status_;
}

int ChildProcess::wait() {
  int raw = 0;
  while (pid_ > 0 && !status_) {
    // A wait interrupted by a signal (EINTR) is simply retried.
    if (waitpid(pid_, &raw, 0) == pid_) reaped(raw);
    else if (errno != EINTR) status_ = 127;  // not ours to reap (it never was)
  }
  return status_.value_or(127);
}

Result<std::filesystem::path> this_program() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot tell where this program is: " + error.message());
  return program;
}

}  // namespace zentimo::platform
