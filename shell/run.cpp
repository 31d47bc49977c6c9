#include <fmt/core.h>

#include "platform/gtk/gtk_app.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/config.hpp"
#include "shell/startup.hpp"

namespace zentimo::shell {

int run(std::span<const std::string> arguments) {
  // The command table needs the application, which needs the table: the handle is filled in below.
  platform::App* handle = nullptr;
  auto app = platform::create_gtk_app(
      shell_config([&handle](std::string_view command, std::string_view args, platform::Reply reply) {
        bridge::invoke_command(*handle, system_clock_ms, command, args, std::move(reply));
      }));
  handle = app.get();
  register_state_objects(*app);

  auto status = app->run([](platform::App& app) { return start_shell(app, system_clock_ms); }, arguments);
  if (!status) {
    fmt::print(stderr, "error: the shell cannot run: {}\n", status.error());
    return 1;
  }
  return *status;
}

}  // namespace zentimo::shell
