#pragma once
// The tray menu: built from a snapshot, its item ids made and read back in one place.
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::tray {

// The tray menu derived from a snapshot; no snapshot (start-up) gives the idle menu. While an away
// decision is pending, its three choices follow "Show Timer".
platform::Menu build_tray_menu(const std::optional<TrayState>& state);

// What a click on an item asks for.
enum class TrayMenuAction {
  show,
  pause,
  resume,
  stop,
  select_customer,
  logout,
  quit,
  // The choices after an away stop.
  discard_away_time,
  keep_away_time,
  discard_and_continue,
};
struct TrayMenuChoice {
  TrayMenuAction action;
  std::string customer_id;  // for select_customer
  bool operator==(const TrayMenuChoice&) const = default;
};

// An item's id: "show", "pause", ... and "customer:" + the customer's id.
std::string tray_menu_id(TrayMenuAction action, std::string_view customer_id = {});

// A clicked id read back. Every leading repetition of "customer:" is removed from a customer id;
// the empty submenu's placeholder ("customer:none") and ids the menu never makes ask for nothing.
std::optional<TrayMenuChoice> parse_tray_menu_id(std::string_view id);

}  // namespace zentimo::tray
