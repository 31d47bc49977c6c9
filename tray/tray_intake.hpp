#pragma once
// The intake of the tray snapshot that the pages push: the shared record, the reminder schedule,
// the menu and the title.
#include <string>

#include "platform/clock.hpp"
#include "platform/platform.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::tray {

// "timer:<kind>|active:<id>", "|customer:<id>:<name>:p|u" per customer, and "|away" while the away
// decision is pending: everything the menu is built from, so an unchanged signature means an
// unchanged menu.
std::string tray_menu_signature(const TrayState& state);

// Stores a pushed snapshot, arms the reminder, rebuilds the menu when its signature changed and
// sets the title at once.
Result<> set_tray_state(platform::App& app, const TrayState& state, const Clock& clock);

}  // namespace zentimo::tray
