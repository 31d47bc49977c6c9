// One start of the shell, in stages (start_stages.hpp): "main", "setup" (GTK, web context and the
// window made: the start-up routine begins), "shell" (the start-up routine done), "started" (the
// web process has begun the load), "request" (the page is asked of the shell's scheme),
// "committed", "finished" (the first page has loaded), and signed in "shown" (the panel shows the
// stored running timer). What follows depends on the argument (page_watch.hpp):
//   signed-out  memory once the first page has loaded
//   panel       memory with the panel, then with the dashboard
//   soak        idle CPU over a minute, then memory growth over SOAK_MINUTES
#include <cstdlib>
#include <string_view>

#include "bench/shell/page_watch.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/web_window.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/config.hpp"
#include "shell/startup.hpp"
#include "shell/windows.hpp"

using namespace zentimo;

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "signed-out";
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
  bool measured = false;
  auto status = app->run([&](platform::App& app) -> Result<> {
    stages.mark("setup");
    WebKitWebView* view = dynamic_cast<platform::gtk::WebWindow&>(*app.window("main")).web_view();
    bench::watch_load(view, stages);
    if (auto started = shell::start_shell(app, system_clock_ms); !started) return started;
    stages.mark("shell");
    return app.run_on_main_thread([&app, &stages, &measured, mode, view] {
      if (mode == "panel")
        measured = bench::measure_panel_and_dashboard(stages, view, [&app] { (void)shell::open_dashboard(app); });
      else if (mode == "soak")
        measured = bench::measure_idle(stages, std::stod(std::getenv("SOAK_MINUTES") ? std::getenv("SOAK_MINUTES") : "2"));
      else if ((measured = bench::wait_for([&] { return stages.has("finished"); }, 60000)))
        stages.value("pss_kib", static_cast<double>(bench::tree_pss_kib()));
      app.exit(0);
    });
  });
  if (!status || !measured) {
    fmt::print(stderr, "the shell's pages did not show: {}\n", status ? "timed out" : status.error());
    return 1;
  }
  stages.print();
  return 0;
}
