#include <fmt/core.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gtk/gtk_app.hpp"
#include "shell/autostart.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/config.hpp"
#include "shell/startup.hpp"

namespace zentimo::shell {

namespace {

// Needs no display: the entry names this very program.
int turn_autostart(bool on, std::string_view identifier) {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    fmt::print(stderr, "error: cannot tell where this program is: {}\n", error.message());
    return 1;
  }
  auto done = set_autostart(on, identifier, [](const char* name) { return std::getenv(name); }, program);
  if (!done) {
    fmt::print(stderr, "error: {}\n", done.error());
    return 1;
  }
  fmt::print("{}\n", *done);
  return 0;
}

}  // namespace

int run(std::string_view identifier, std::span<const std::string> arguments) {
  auto command = parse_command_line(arguments);
  if (!command) {
    fmt::print(stderr, "error: {}\n", command.error());
    return 2;
  }
  if (command->autostart) return turn_autostart(*command->autostart, identifier);

  // The command table needs the application, which needs the table: the handle is filled in below.
  platform::App* handle = nullptr;
  auto config = shell_config(
      [&handle](std::string_view command, std::string_view args, platform::Reply reply) {
        bridge::invoke_command(*handle, system_clock_ms, command, args, std::move(reply));
      },
      identifier);
  if (command->autostarted) start_hidden(config);
  auto app = platform::create_gtk_app(std::move(config));
  handle = app.get();
  register_state_objects(*app);

  auto status = app->run([](platform::App& app) { return start_shell(app, system_clock_ms); },
                         command->shell_arguments);
  if (!status) {
    fmt::print(stderr, "error: the shell cannot run: {}\n", status.error());
    return 1;
  }
  return *status;
}

}  // namespace zentimo::shell
