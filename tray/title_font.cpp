#include "tray/title_font.hpp"

#include <fmt/core.h>

#include "tray/tray_state.hpp"

namespace zentimo::tray {

namespace {

void apply_title_guide(platform::App& app) {
  if (!app.on_main_thread()) {
    fmt::print(stderr, "warning: Unable to apply the native tray timer font off the main thread\n");
    return;
  }
  auto tray = app.tray(kTrayId);
  if (!tray) {
    fmt::print(stderr, "warning: No Linux status bar button was found for the native tray timer font\n");
    return;
  }
  if (auto applied = tray->set_title_guide(kTrayTitleGuide); !applied) {
    fmt::print(stderr, "warning: Unable to apply the native tray timer font: {}\n", applied.error());
    return;
  }
  fmt::print(stderr, "info: Applied the Linux steady-width title guide to 1 status bar button(s)\n");
}

}  // namespace

void apply_native_tray_timer_font(platform::App& app) {
  if (auto scheduled = app.run_on_main_thread([&app] { apply_title_guide(app); }); !scheduled)
    fmt::print(stderr, "warning: Unable to schedule the native tray timer font: {}\n", scheduled.error());
}

}  // namespace zentimo::tray
