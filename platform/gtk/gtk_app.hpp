#pragma once
// The GTK window shell: GTK 3, WebKitGTK 4.1, Ayatana AppIndicator and libnotify.
#include <memory>

#include "platform/platform.hpp"

namespace zentimo::platform {

// Create on the thread that will run the event loop; that thread becomes the main thread.
std::unique_ptr<App> create_gtk_app(ShellConfig config);

}  // namespace zentimo::platform
