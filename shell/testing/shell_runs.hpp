#pragma once
// Runs of the real shell for tests and benchmarks: in this process (driven through the GTK probe)
// or as the `zentimo` program in a child process, each on a web-view data folder of its own.
//
//   WebDataFolder data;                       // empty; a later run on it finds the pages' storage
//   data.use_in_this_process();               // before anything of GLib runs, once per process
//   run_shell({.clock = clock, .drive = [&](platform::App& app) { ...probe... }});   // shell/assembly.hpp
//
//   ShellProcess zentimo(path_of_zentimo, data);   // the program, its output kept
//   zentimo.kill(SIGKILL); zentimo.status();
//
// A folder with a stored session (and a running timer) comes from the `zentimo_test_sign_in`
// program of this folder: ShellProcess(path_of_it, data, {email, mailbox[, pinned customer]}).
//
// Each needs a display and a session bus: run the test under shell/tests/headless.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "shell/assembly.hpp"

namespace zentimo::shell::testing {

// WebKit keeps the pages' storage (the stored sign-in session, the local database) under the XDG
// data folder, its caches under the cache folder: both point inside this folder.
class WebDataFolder {
 public:
  WebDataFolder();
  ~WebDataFolder();  // removes it
  WebDataFolder(const WebDataFolder&) = delete;
  WebDataFolder& operator=(const WebDataFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // This process's environment with the XDG data and cache folders inside this one.
  std::vector<std::string> environment() const;
  // Points this process there. GLib reads the folders once, so call it before the first shell run.
  void use_in_this_process() const;

 private:
  std::filesystem::path path_;
};

// A program (the shell) in a child process on a data folder; killed with SIGKILL if it still runs
// when this goes.
class ShellProcess {
 public:
  ShellProcess(const std::string& program, const WebDataFolder& data, const std::vector<std::string>& arguments = {});
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  bool running();
  void kill(int signal);
  // The exit status (128 + the signal when a signal ended it) once it has ended within the time.
  std::optional<int> status(int timeout_ms = 30000);
  // Standard output and error so far.
  std::string output() const;

 private:
  std::optional<platform::ChildProcess> child_;  // none when it could not be started
  std::filesystem::path log_;
};

}  // namespace zentimo::shell::testing
