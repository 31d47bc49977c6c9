#pragma once
#include "platform/platform.hpp"

namespace zentimo::shell {

// The tray artwork: 32 × 32, 8-bit RGBA, fully opaque colour (a white clock face on deep green).
platform::TrayImage tray_image();

}  // namespace zentimo::shell
