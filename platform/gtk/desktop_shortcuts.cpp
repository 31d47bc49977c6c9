#include "platform/gtk/desktop_shortcuts.hpp"

#include <gdk/gdkx.h>

#include <cstdlib>

#include "platform/gtk/key_grab.hpp"
#include "platform/gtk/shortcut_portal.hpp"

namespace zentimo::platform::gtk {

std::unique_ptr<DesktopShortcuts> open_desktop_shortcuts(ShortcutActivated activated) {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display) && !std::getenv("WAYLAND_DISPLAY"))
    return std::make_unique<KeyGrab>(gdk_x11_display_get_xdisplay(display), std::move(activated));
  return std::make_unique<ShortcutPortal>(std::move(activated));
}

}  // namespace zentimo::platform::gtk
