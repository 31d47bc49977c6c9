/*
 * Applies, on the main thread, the desktop's steady-width title font sized for the guide string,
 * so a changing title does not resize the tray. Every failure or miss is only printed to stderr.
 */
#include "tray/title_font.hpp"

#include <fmt/core.h>

namespace zentimo::tray {

namespace {

void apply_title_font(platform::App& app) {
  // Bails out if called off the main thread.
  if (!app.on_main_thread()) {
    fmt::print(stderr, "warning: Unable to apply the native tray timer font off the main thread\n");
    return;
  }
  const auto& desktop = app.desktop();
  auto applied = app.apply_title_font(kTrayTitleGuide);
  // The success value is the count of status bar buttons changed; zero gets its own warning.
  if (!applied)
    fmt::print(stderr, "warning: Unable to apply the native tray timer font: {}\n", applied.error());
  else if (*applied > 0)
    fmt::print(stderr, "info: Applied the {} {} to {} status bar button(s)\n", desktop.name, desktop.title_font,
               *applied);
  else
    fmt::print(stderr, "warning: No {} status bar button was found for the native tray timer font\n", desktop.name);
}

}  // namespace

void apply_native_tray_timer_font(platform::App& app) {
  // Captures app by reference, so the application must outlive the scheduled call.
  if (auto scheduled = app.run_on_main_thread([&app] { apply_title_font(app); }); !scheduled)
    fmt::print(stderr, "warning: Unable to schedule the native tray timer font: {}\n", scheduled.error());
}

}  // namespace zentimo::tray
