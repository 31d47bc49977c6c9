/*
 * Switches the main window between its two shapes and then navigates its page. Each command is a
 * fixed list of window calls that run_steps executes in order, stopping at the first failing call
 * and returning its error. When there is no window "main", every command does nothing and reports
 * success.
 */
#include "shell/windows.hpp"

#include <functional>
#include <initializer_list>

#include "shell/config.hpp"
#include "shell/page_events.hpp"

namespace zentimo::shell {

namespace {

using Step = std::function<Result<>(platform::Window&)>;

Result<> run_steps(platform::App& app, std::initializer_list<Step> steps) {
  auto window = app.window(kMainWindow);
  if (!window) return {};
  for (const auto& step : steps)
    if (auto done = step(*window); !done) return done;
  return {};
}

}  // namespace

void show_main_window(platform::App& app) {
  if (auto window = app.window(kMainWindow)) {
    (void)window->show();
    (void)window->set_focus();
  }
}

Result<> open_dashboard(platform::App& app) {
  return run_steps(app, {
                            [](platform::Window& w) { return w.set_resizable(true); },
                            [](platform::Window& w) { return w.maximize(); },
                            [](platform::Window& w) { return w.show(); },
                            [](platform::Window& w) { return w.set_focus(); },
                            [](platform::Window& w) { return w.eval(kOpenDashboardScript); },
                        });
}

Result<> open_compact_timer(platform::App& app) {
  return run_steps(app, {
                            [](platform::Window& w) { return w.unmaximize(); },
                            [](platform::Window& w) { return w.set_resizable(false); },
                            [](platform::Window& w) { return w.set_inner_size(kCompactTimerSize); },
                            [](platform::Window& w) { return w.show(); },
                            [](platform::Window& w) { return w.set_focus(); },
                            [](platform::Window& w) { return w.eval(kOpenCompactTimerScript); },
                        });
}

}  // namespace zentimo::shell
