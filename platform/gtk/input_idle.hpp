#pragma once
// Input idle time from the desktop, first that answers: the X server's MIT-SCREEN-SAVER extension
// on its own connection (not under Wayland, where X sees only its own clients' input), GNOME's
// org.gnome.Mutter.IdleMonitor, a Wayland compositor's ext-idle-notify-v1 (KDE, sway, wlroots),
// then org.freedesktop.ScreenSaver's GetSessionIdleTime (KDE and others). Each is opened and
// asked off the main thread.
#include <cstdint>
#include <memory>

#include "platform/platform.hpp"

namespace zentimo::platform::gtk {

Result<std::unique_ptr<InputIdleSource>> open_x11_input_idle();
Result<std::unique_ptr<InputIdleSource>> open_mutter_input_idle();
Result<std::unique_ptr<InputIdleSource>> open_wayland_input_idle();
Result<std::unique_ptr<InputIdleSource>> open_screensaver_input_idle();

// The untouched time after which a Wayland compositor says "idled"; below it that source reads 0.
inline constexpr std::uint32_t kWaylandIdleTimeoutMs = 5'000;

// The first of the four that answers; the error names why each did not.
Result<std::unique_ptr<InputIdleSource>> open_input_idle();

}  // namespace zentimo::platform::gtk
