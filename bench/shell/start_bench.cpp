// One start of the shell, in stages (start_stages.hpp): "main", "setup" (GTK, web context and the
// window made: the start-up routine begins), "shell" (the start-up routine done), "started" (the
// web process has begun the load), "request" (the page is asked of the shell's scheme),
// "committed", "finished" (the first page has loaded), and signed in "shown" (the panel shows the
// stored running timer). What follows depends on the argument (page_watch.hpp):
//   signed-out  memory once the first page has loaded
//   panel       memory with the panel, then with the dashboard
//   soak        idle CPU over a minute and memory growth over SOAK_MINUTES, then the window hidden:
//               idle CPU over a minute and memory after HIDDEN_MINUTES; the tray title's changes
//               in each minute of CPU
#include <cstdlib>
#include <string_view>

#include "bench/shell/page_watch.hpp"
#include "platform/gtk/gtk_probe.hpp"
#include "platform/gtk/web_window.hpp"
#include "shell/assembly.hpp"
#include "shell/windows.hpp"
#include "tray/tray_state.hpp"

using namespace zentimo;

namespace {

// As a user closes the window beside a desktop tray.
bool hide_to_tray(platform::App& app) {
  auto& window = *app.window("main");
  platform::gtk_probe::request_close(window);
  return bench::wait_for([&] { return !window.visible(); }, 10000);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "signed-out";
  bench::StartStages stages;
  const auto view_of = [](platform::App& app) {
    return dynamic_cast<platform::gtk::WebWindow&>(*app.window("main")).web_view();
  };
  bool measured = false;
  auto status = shell::run_shell({
      .configure =
          [&stages](platform::ShellConfig& config) {
            config.serve = [&stages, serve = std::move(config.serve)](std::string_view path) {
              stages.mark("request");
              return serve(path);
            };
          },
      .before_start =
          [&](platform::App& app) {
            stages.mark("setup");
            bench::watch_load(view_of(app), stages);
          },
      .after_start = [&stages](platform::App&) { stages.mark("shell"); },
      .drive =
          [&](platform::App& app) {
            WebKitWebView* view = view_of(app);
            if (mode == "panel")
              measured = bench::measure_panel_and_dashboard(stages, view, [&app] { (void)shell::open_dashboard(app); });
            else if (mode == "soak") {
              auto titles = std::make_shared<long>(0);
              platform::gtk_probe::on_tray_label(*app.tray(tray::kTrayId), [titles, last = std::string()](std::string_view title) mutable {
                if (title != last) ++*titles;
                last = title;
              });
              measured = bench::measure_idle(stages, {.shown_minutes = bench::minutes_from("SOAK_MINUTES", 2),
                                                      .hidden_minutes = bench::minutes_from("HIDDEN_MINUTES", 5),
                                                      .hide = [&app] { return hide_to_tray(app); },
                                                      .title_changes = [titles] { return *titles; }});
            }
            else if ((measured = bench::wait_for([&] { return stages.has("finished"); }, 60000)))
              stages.value("pss_kib", static_cast<double>(bench::tree_pss_kib()));
          },
  });
  if (!status || !measured) {
    fmt::print(stderr, "the shell's pages did not show: {}\n", status ? "timed out" : status.error());
    return 1;
  }
  stages.print();
  return 0;
}
