/*
 * Builds and runs the GTK shell. It makes a config whose command handler sends each bridge command
 * to the app, creates the app, registers its state objects and applies the away threshold. It then
 * runs with a start callback that starts the shell and, when a drive hook is given, runs that hook
 * on the main thread and exits with status 0. The hooks in options let callers watch commands,
 * adjust the config and act before and after start.
 */
#include "shell/assembly.hpp"

#include <utility>

#include "platform/gtk/gtk_app.hpp"
#include "shell/away.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/startup.hpp"

namespace zentimo::shell {

Result<int> run_shell(const ShellOptions& options, std::span<const std::string> arguments) {
  // The command table needs the application, which needs the table: the handle is filled in below.
  platform::App* handle = nullptr;
  auto config = shell_config(
      [&handle, &options](std::string_view command, std::string_view args, platform::Reply reply) {
        // The observer sees each command name before it is dispatched.
        if (options.observe_command) options.observe_command(command);
        bridge::invoke_command(*handle, options.clock, command, args, std::move(reply));
      },
      options.identifier);
  // Runs last on the config before the app is built from it.
  if (options.configure) options.configure(config);
  auto app = platform::create_gtk_app(std::move(config));
  // Filled in before run, which is where the shell is started.
  handle = app.get();
  register_state_objects(*app);
  app->state<AwayState>().threshold_override_ms = options.away_threshold_ms;

  return app->run(
      [&options](platform::App& app) -> Result<> {
        if (options.before_start) options.before_start(app);
        // A start failure is returned as is; after_start and drive are then skipped.
        if (auto started = start_shell(app, options.clock); !started) return started;
        if (options.after_start) options.after_start(app);
        // Without a drive hook the app keeps running until something else exits it.
        if (!options.drive) return {};
        // The drive hook runs on the main thread; the app exits with status 0 once it returns.
        return app.run_on_main_thread([&options, &app] {
          options.drive(app);
          app.exit(0);
        });
      },
      arguments);
}

}  // namespace zentimo::shell
