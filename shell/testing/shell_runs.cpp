#include "shell/testing/shell_runs.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/gtk/gtk_probe.hpp"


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

ShellProcess::ShellProcess(const std::string& program, const WebDataFolder& data,
                           const std::vector<std::string>& arguments) {
  char name[] = "/tmp/zentimo-shell-output-XXXXXX";
  close(mkstemp(name));
  log_ = name;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto started = platform::ChildProcess::start(argv, {.environment = data.environment(), .output = log_});
  if (started) child_ = std::move(*started);
  else std::ofstream(log_) << started.error() << "\n";
}

ShellProcess::~ShellProcess() {
  child_.reset();
  unlink(log_.c_str());
}

bool ShellProcess::running() { return child_ && child_->running(); }

void ShellProcess::kill(int signal) {
  if (child_) child_->signal(signal);
}

std::optional<int> ShellProcess::status(int timeout_ms) {
  if (!child_) return 127;
  platform::gtk_probe::wait_until([&] { return !child_->running(); }, timeout_ms);
  return child_->status();
}

std::string ShellProcess::output() const {
  std::ifstream in(log_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zentimo::shell::testing
