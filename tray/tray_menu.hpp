#pragma once
#include <optional>

#include "platform/platform.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::tray {

// The tray menu derived from a snapshot; no snapshot (start-up) gives the idle menu.
platform::Menu build_tray_menu(const std::optional<TrayState>& state);

}  // namespace zentimo::tray
