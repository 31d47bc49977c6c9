#pragma once
// Input idle time from the desktop, first that answers: the X server's MIT-SCREEN-SAVER extension
// on its own connection (not under Wayland, where X sees only its own clients' input), GNOME's
// org.gnome.Mutter.IdleMonitor, then org.freedesktop.ScreenSaver's GetSessionIdleTime (KDE and
// others). Each is opened and asked off the main thread.
#include <memory>

#include "platform/platform.hpp"

namespace zentimo::platform::gtk {

Result<std::unique_ptr<InputIdleSource>> open_x11_input_idle();
Result<std::unique_ptr<InputIdleSource>> open_mutter_input_idle();
Result<std::unique_ptr<InputIdleSource>> open_screensaver_input_idle();

// The first of the three that answers; the error names why each did not.
Result<std::unique_ptr<InputIdleSource>> open_input_idle();

}  // namespace zentimo::platform::gtk
