/*
 * Makes and reads back tray item ids through one table and builds the menu from a snapshot.
 * select_customer has no fixed id; it is made and recognised by the "customer:" prefix. Any
 * snapshot without the idle or paused kind gets enabled Pause and Stop items.
 */
#include "tray/tray_menu.hpp"

#include <utility>

namespace zentimo::tray {

using platform::Menu;
using platform::MenuItem;
using platform::MenuSeparator;
using platform::Submenu;

namespace {

constexpr std::string_view kCustomerPrefix = "customer:";
// Parsing rejects this id after the prefix is stripped, so a click on the placeholder does
// nothing.
constexpr std::string_view kNoCustomers = "none";  // the placeholder's customer id

constexpr std::pair<TrayMenuAction, std::string_view> kActionIds[] = {
    {TrayMenuAction::show, "show"},     {TrayMenuAction::pause, "pause"},   {TrayMenuAction::resume, "resume"},
    {TrayMenuAction::stop, "stop"},     {TrayMenuAction::logout, "logout"}, {TrayMenuAction::quit, "quit"},
    {TrayMenuAction::discard_away_time, "discard-away-time"},
    {TrayMenuAction::keep_away_time, "keep-away-time"},
    {TrayMenuAction::discard_and_continue, "discard-and-continue"},
};

}  // namespace

// An action missing from the table gives an empty id.
std::string tray_menu_id(TrayMenuAction action, std::string_view customer_id) {
  if (action == TrayMenuAction::select_customer) return std::string(kCustomerPrefix) + std::string(customer_id);
  for (const auto& [known, id] : kActionIds)
    if (known == action) return std::string(id);
  return {};
}

// Fixed ids must match exactly and are tried first. After that, every leading "customer:" is
// stripped; for example, "customer:customer:c7" gives c7.
std::optional<TrayMenuChoice> parse_tray_menu_id(std::string_view id) {
  for (const auto& [action, known] : kActionIds)
    if (id == known) return TrayMenuChoice{action, {}};
  if (!id.starts_with(kCustomerPrefix)) return std::nullopt;
  while (id.starts_with(kCustomerPrefix)) id.remove_prefix(kCustomerPrefix.size());
  if (id == kNoCustomers) return std::nullopt;
  return TrayMenuChoice{TrayMenuAction::select_customer, std::string(id)};
}

platform::Menu build_tray_menu(const std::optional<TrayState>& state) {
  // No snapshot counts as idle; only the idle kind disables Pause and Stop.
  const bool idle = !state || state->timer_kind == TimerKind::idle;
  const bool paused = state && state->timer_kind == TimerKind::paused;
  const auto item = [](TrayMenuAction action, std::string label, bool enabled) {
    return MenuItem{.id = tray_menu_id(action), .label = std::move(label), .enabled = enabled};
  };

  Submenu customers{.label = "Switch Customer", .enabled = true, .items = {}};
  if (state) {
    // Only pinned customers are listed, in snapshot order. The check mark compares the optional
    // active id with each id, so every customer with that id is marked.
    for (const auto& customer : state->customers) {
      if (!customer.is_pinned) continue;
      const bool active = state->active_customer_id == customer.id;
      customers.items.push_back({.id = tray_menu_id(TrayMenuAction::select_customer, customer.id),
                                 .label = active ? "✓ " + customer.name : customer.name,
                                 .enabled = true});
    }
  }
  // An empty submenu gets a disabled placeholder, so the submenu always has at least one item.
  if (customers.items.empty())
    customers.items.push_back(
        {.id = tray_menu_id(TrayMenuAction::select_customer, kNoCustomers), .label = "No customers", .enabled = false});

  Menu menu{.entries = {
                  item(TrayMenuAction::show, "Show Timer", true),
                  MenuSeparator{},
                  paused ? item(TrayMenuAction::resume, "Resume Timer", true)
                         : item(TrayMenuAction::pause, "Pause Timer", !idle),
                  item(TrayMenuAction::stop, "Stop Timer", !idle),
                  std::move(customers),
                  MenuSeparator{},
                  item(TrayMenuAction::logout, "Log Out", true),
                  MenuSeparator{},
                  item(TrayMenuAction::quit, "Quit", true),
              }};
  // Index 2 is just past the first separator, giving Show, separator, the three away choices, a
  // separator, then Pause or Resume.
  if (state && state->away_pending)
    menu.entries.insert(menu.entries.begin() + 2, {
                                                      item(TrayMenuAction::discard_away_time, "Discard away time", true),
                                                      item(TrayMenuAction::keep_away_time, "Keep away time", true),
                                                      item(TrayMenuAction::discard_and_continue, "Discard and continue", true),
                                                      MenuSeparator{},
                                                  });
  return menu;
}

}  // namespace zentimo::tray
