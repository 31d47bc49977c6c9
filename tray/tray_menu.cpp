#include "tray/tray_menu.hpp"

namespace zentimo::tray {

using platform::Menu;
using platform::MenuItem;
using platform::MenuSeparator;
using platform::Submenu;

platform::Menu build_tray_menu(const std::optional<TrayState>& state) {
  const bool idle = !state || state->timer_kind == "idle";
  const bool paused = state && state->timer_kind == "paused";

  Submenu customers{.label = "Switch Customer", .enabled = true, .items = {}};
  if (state) {
    for (const auto& customer : state->customers) {
      if (!customer.is_pinned) continue;
      const bool active = state->active_customer_id == customer.id;
      customers.items.push_back({.id = "customer:" + customer.id,
                                 .label = active ? "✓ " + customer.name : customer.name,
                                 .enabled = true});
    }
  }
  if (customers.items.empty())
    customers.items.push_back({.id = "customer:none", .label = "No customers", .enabled = false});

  return Menu{.entries = {
                  MenuItem{.id = "show", .label = "Show Timer", .enabled = true},
                  MenuSeparator{},
                  paused ? MenuItem{.id = "resume", .label = "Resume Timer", .enabled = true}
                         : MenuItem{.id = "pause", .label = "Pause Timer", .enabled = !idle},
                  MenuItem{.id = "stop", .label = "Stop Timer", .enabled = !idle},
                  std::move(customers),
                  MenuSeparator{},
                  MenuItem{.id = "logout", .label = "Log Out", .enabled = true},
                  MenuSeparator{},
                  MenuItem{.id = "quit", .label = "Quit", .enabled = true},
              }};
}

}  // namespace zentimo::tray
