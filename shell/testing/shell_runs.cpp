#include "shell/testing/shell_runs.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_app.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/config.hpp"
#include "shell/startup.hpp"

namespace zentimo::shell::testing {

namespace {

constexpr std::pair<const char*, const char*> kFolders[] = {{"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}};

}  // namespace

WebDataFolder::WebDataFolder() {
  char name[] = "/tmp/zentimo-web-data-XXXXXX";
  path_ = mkdtemp(name);
}

WebDataFolder::~WebDataFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> WebDataFolder::environment() const {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    bool replaced = false;
    for (const auto& [name, _] : kFolders) replaced = replaced || text.starts_with(std::string(name) + "=");
    if (!replaced) variables.emplace_back(text);
  }
  for (const auto& [name, folder] : kFolders) variables.push_back(std::string(name) + "=" + (path_ / folder).string());
  return variables;
}

void WebDataFolder::use_in_this_process() const {
  for (const auto& [name, folder] : kFolders) setenv(name, (path_ / folder).c_str(), 1);
}

Result<int> run_shell(const Clock& clock, const std::function<void(platform::App&)>& drive) {
  // The command table needs the application, which needs the table: as in `zentimo`.
  platform::App* handle = nullptr;
  auto app = platform::create_gtk_app(
      shell_config([&](std::string_view command, std::string_view args, platform::Reply reply) {
        bridge::invoke_command(*handle, clock, command, args, std::move(reply));
      }));
  handle = app.get();
  register_state_objects(*app);
  return app->run([&](platform::App& app) -> Result<> {
    if (auto started = start_shell(app, clock); !started) return started;
    return app.run_on_main_thread([&] {
      drive(app);
      app.exit(0);
    });
  });
}

ShellProcess::ShellProcess(const std::string& program, const WebDataFolder& data,
                           const std::vector<std::string>& arguments) {
  char name[] = "/tmp/zentimo-shell-output-XXXXXX";
  const int fd = mkstemp(name);
  log_ = name;
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  auto env_text = data.environment();
  std::vector<char*> argv, envp;
  for (auto& text : argv_text) argv.push_back(text.data());
  for (auto& text : env_text) envp.push_back(text.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  GPid pid = 0;
  if (g_spawn_async_with_fds(nullptr, argv.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, -1,
                             fd, fd, nullptr))
    pid_ = pid;
  else
    status_ = 127;
  close(fd);
}

ShellProcess::~ShellProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(log_.c_str());
}

bool ShellProcess::running() {
  int raw = 0;
  if (!status_ && waitpid(pid_, &raw, WNOHANG) == pid_)
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return !status_;
}

void ShellProcess::kill(int signal) {
  if (running()) ::kill(pid_, signal);
}

std::optional<int> ShellProcess::status(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running() && std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::string ShellProcess::output() const {
  std::ifstream in(log_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zentimo::shell::testing
