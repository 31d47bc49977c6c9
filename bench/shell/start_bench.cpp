// One start of the shell, measured from launch (ZENTIMO_LAUNCHED_AT_MS, set just before exec, or
// the start of main) to the load event of the desktop page; prints the milliseconds.
#include <fmt/core.h>

#include <cstdlib>
#include <string>

#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/gtk_probe.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/config.hpp"
#include "shell/startup.hpp"

using namespace zentimo;

int main() {
  const char* launched = std::getenv("ZENTIMO_LAUNCHED_AT_MS");
  const double start_ms = launched ? std::stod(launched) : static_cast<double>(system_clock_ms());
  platform::App* handle = nullptr;
  auto owned = platform::create_gtk_app(
      shell::shell_config([&](std::string_view command, std::string_view args, platform::Reply reply) {
        shell::bridge::invoke_command(*handle, system_clock_ms, command, args, std::move(reply));
      }));
  auto& app = *owned;
  handle = &app;
  shell::register_state_objects(app);
  double loaded_ms = 0;
  auto status = app.run([&](platform::App& app) -> Result<> {
    if (auto started = shell::start_shell(app, system_clock_ms); !started) return started;
    return app.run_on_main_thread([&] {
      auto& window = *app.window("main");
      const auto load_event = [&] {
        auto value = platform::gtk_probe::run_script(
            window, "const [nav] = performance.getEntriesByType('navigation');"
                    "return nav && nav.loadEventEnd > 0 ? performance.timeOrigin + nav.loadEventEnd : 0;");
        return value ? std::stod(*value) : 0.0;
      };
      platform::gtk_probe::wait_until([&] { return (loaded_ms = load_event()) > 0; });
      app.exit(0);
    });
  });
  if (!status || loaded_ms == 0) {
    fmt::print(stderr, "the desktop page did not load\n");
    return 1;
  }
  fmt::print("{:.1f}\n", loaded_ms - start_ms);
  return 0;
}
