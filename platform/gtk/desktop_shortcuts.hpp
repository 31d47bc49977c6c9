#pragma once
// Global shortcuts through the desktop, main thread: a passive key grab on the X root window, or
// on Wayland the desktop portal's GlobalShortcuts, where the desktop confirms (or changes) the keys.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace zentimo::platform::gtk {

using ShortcutActivated = std::function<void(const std::string& id)>;

class DesktopShortcuts {
 public:
  virtual ~DesktopShortcuts() = default;
  // As App::bind_shortcuts; `done` may run before this returns.
  virtual void bind(std::vector<GlobalShortcut> shortcuts, std::function<void(Result<BoundShortcuts>)> done) = 0;
};

// On an X display outside a Wayland session the key grab (X sees no key pressed in a Wayland
// program's window); otherwise the portal. Presses call `activated` on the main thread.
std::unique_ptr<DesktopShortcuts> open_desktop_shortcuts(ShortcutActivated activated);

}  // namespace zentimo::platform::gtk
