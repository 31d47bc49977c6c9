// One start of the shell to its desktop page's load, in stages (start_stages.hpp): "main", "setup"
// (GTK, web context and the window made: the start-up routine begins), "shell" (the start-up
// routine done), "started" (the web process has begun the load), "request" (the page is asked
// of the shell's scheme), "finished" (the page has loaded).
#include "bench/shell/start_stages.hpp"

#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/gtk_probe.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/config.hpp"
#include "shell/startup.hpp"

using namespace zentimo;

int main() {
  bench::StartStages stages;
  platform::App* handle = nullptr;
  auto config = shell::shell_config([&](std::string_view command, std::string_view args, platform::Reply reply) {
    shell::bridge::invoke_command(*handle, system_clock_ms, command, args, std::move(reply));
  });
  config.serve = [&stages, serve = std::move(config.serve)](std::string_view path) {
    stages.mark("request");
    return serve(path);
  };
  auto app = platform::create_gtk_app(std::move(config));
  handle = app.get();
  shell::register_state_objects(*app);
  auto status = app->run([&](platform::App& app) -> Result<> {
    stages.mark("setup");
    platform::gtk_probe::on_load(*app.window("main"), [&](std::string_view stage) {
      stages.mark(std::string(stage));
      if (stage == "finished") app.exit(0);
    });
    auto started = shell::start_shell(app, system_clock_ms);
    stages.mark("shell");
    return started;
  });
  if (!status || !stages.has("finished")) {
    fmt::print(stderr, "the desktop page did not load\n");
    return 1;
  }
  stages.print();
  return 0;
}
