/*
 * Tests the tray menu by rendering it to one string per entry and comparing the lines. The cases
 * cover layout, which items are enabled, the filtering of pinned customers, check marks and the
 * away choices. A further set checks that every id the menu makes reads back through
 * parse_tray_menu_id as the action it stands for. It also checks that stray or malformed ids read
 * back as nothing.
 */
#include "tray/tray_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentimo::tray {
namespace {

using platform::Menu;
using platform::MenuItem;
using platform::MenuSeparator;
using platform::Submenu;

// Renders "id label", adding " (off)" for a disabled item; for example, a disabled pause item
// becomes "pause Pause Timer (off)".
std::string describe(const MenuItem& item) { return item.id + " " + item.label + (item.enabled ? "" : " (off)"); }

// One line per entry; a submenu lists its items after its label.
std::vector<std::string> describe(const Menu& menu) {
  std::vector<std::string> lines;
  // Keeps entry order, so the indexes the tests use (0 show, 2 pause or resume, 4 the customer
  // submenu) are positions in the built menu.
  for (const auto& entry : menu.entries) {
    if (const auto* item = std::get_if<MenuItem>(&entry)) {
      lines.push_back(describe(*item));
    } else if (std::holds_alternative<MenuSeparator>(entry)) {
      lines.push_back("---");
    } else {
      // Anything that is neither an item nor a separator is taken to be a submenu; std::get throws
      // std::bad_variant_access if the entry holds another alternative.
      const auto& submenu = std::get<Submenu>(entry);
      // Gives one line per submenu, such as "Switch Customer: [customer:c1 ✓ Acme] [customer:c3
      // Gamma]".
      std::string line = submenu.label + (submenu.enabled ? "" : " (off)") + ":";
      for (const auto& item : submenu.items) line += " [" + describe(item) + "]";
      lines.push_back(line);
    }
  }
  return lines;
}

// Sets the kind through parse_timer_kind, so the cases also exercise how strings map to kinds;
// every other field keeps its default, so the reminder is absent and there is no start time.
TrayState state_of(std::string kind, std::vector<TrayCustomer> customers, std::optional<std::string> active = {}) {
  TrayState state;
  state.timer_kind = reminders::parse_timer_kind(kind);
  state.customers = std::move(customers);
  state.active_customer_id = std::move(active);
  return state;
}

// Acme and Gamma are pinned and Beta is not, so Beta never appears in the customer submenu.
const TrayCustomer acme{.id = "c1", .name = "Acme", .is_pinned = true};
const TrayCustomer beta{.id = "c2", .name = "Beta", .is_pinned = false};
const TrayCustomer gamma{.id = "c3", .name = "Gamma", .is_pinned = true};

// With no snapshot, Pause and Stop are disabled and the submenu holds only the disabled
// placeholder.
TEST(TrayMenu, WithoutStateIsTheIdleMenu) {
  EXPECT_EQ(describe(build_tray_menu(std::nullopt)), (std::vector<std::string>{
                                                         "show Show Timer",
                                                         "---",
                                                         "pause Pause Timer (off)",
                                                         "stop Stop Timer (off)",
                                                         "Switch Customer: [customer:none No customers (off)]",
                                                         "---",
                                                         "logout Log Out",
                                                         "---",
                                                         "quit Quit",
                                                     }));
}

// Only the pause, stop and customer lines vary between cases; the other six lines are checked
// against fixed text in the loop.
struct Case {
  const char* name;
  TrayState state;
  std::string pause_line;
  std::string stop_line;
  std::string customers_line;
};

TEST(TrayMenu, FollowsKindCustomersAndActiveCustomer) {
  const std::string long_name = "A customer name far longer than eighteen characters";
  // Unpinned active customer: "c2" is active but unpinned, so no item gets a check mark and only
  // Acme is listed. Duplicate id: both entries with id "c1" get the mark, because the mark follows
  // the id alone. "sleeping" and "Idle" enable Pause and Stop, so only the exact "idle" disables
  // them. A long name is kept whole here; only the title shortens names.
  const Case cases[] = {
      {"idle without customers", state_of("idle", {}), "pause Pause Timer (off)", "stop Stop Timer (off)",
       "Switch Customer: [customer:none No customers (off)]"},
      {"no customer pinned", state_of("running", {beta}, "c2"), "pause Pause Timer", "stop Stop Timer",
       "Switch Customer: [customer:none No customers (off)]"},
      {"running, active pinned", state_of("running", {acme, beta, gamma}, "c1"), "pause Pause Timer",
       "stop Stop Timer", "Switch Customer: [customer:c1 ✓ Acme] [customer:c3 Gamma]"},
      {"active customer not pinned", state_of("running", {acme, beta}, "c2"), "pause Pause Timer", "stop Stop Timer",
       "Switch Customer: [customer:c1 Acme]"},
      {"paused", state_of("paused", {acme}, "c1"), "resume Resume Timer", "stop Stop Timer",
       "Switch Customer: [customer:c1 ✓ Acme]"},
      {"unknown kind", state_of("sleeping", {}), "pause Pause Timer", "stop Stop Timer",
       "Switch Customer: [customer:none No customers (off)]"},
      {"check mark follows the id alone, twice", state_of("idle", {acme, {"c1", "Acme again", true}}, "c1"),
       "pause Pause Timer (off)", "stop Stop Timer (off)",
       "Switch Customer: [customer:c1 ✓ Acme] [customer:c1 ✓ Acme again]"},
      {"kind compared exactly", state_of("Idle", {}), "pause Pause Timer", "stop Stop Timer",
       "Switch Customer: [customer:none No customers (off)]"},
      {"long names are not shortened", state_of("running", {{"c9", long_name, true}}), "pause Pause Timer",
       "stop Stop Timer", "Switch Customer: [customer:c9 " + long_name + "]"},
  };
  for (const auto& c : cases) {
    // Labels any failure in this iteration with the case name.
    SCOPED_TRACE(c.name);
    const auto lines = describe(build_tray_menu(c.state));
    // Checked before indexing, because lines[8] would be out of range on a shorter menu; a failing
    // ASSERT returns from the whole test, so later cases are not run.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "show Show Timer");
    EXPECT_EQ(lines[2], c.pause_line);
    EXPECT_EQ(lines[3], c.stop_line);
    EXPECT_EQ(lines[4], c.customers_line);
    EXPECT_EQ(lines[6], "logout Log Out");
    EXPECT_EQ(lines[8], "quit Quit");
  }
}

// A pending away decision inserts three choices and a separator after the first separator, giving
// 13 lines instead of 9. No customer is active, so Acme has no check mark.
TEST(TrayMenu, OffersTheAwayChoicesWhileTheDecisionIsPending) {
  auto state = state_of("idle", {acme}, std::nullopt);
  state.away_pending = true;
  EXPECT_EQ(describe(build_tray_menu(state)), (std::vector<std::string>{
                                                  "show Show Timer",
                                                  "---",
                                                  "discard-away-time Discard away time",
                                                  "keep-away-time Keep away time",
                                                  "discard-and-continue Discard and continue",
                                                  "---",
                                                  "pause Pause Timer (off)",
                                                  "stop Stop Timer (off)",
                                                  "Switch Customer: [customer:c1 Acme]",
                                                  "---",
                                                  "logout Log Out",
                                                  "---",
                                                  "quit Quit",
                                              }));
  using enum TrayMenuAction;
  // Each away id must read back as its action with an empty customer id.
  for (const auto& [id, action] : {std::pair{"discard-away-time", discard_away_time},
                                   std::pair{"keep-away-time", keep_away_time},
                                   std::pair{"discard-and-continue", discard_and_continue}})
    EXPECT_EQ(parse_tray_menu_id(id), (TrayMenuChoice{action, ""})) << id;
}

// Walks top-level items and submenu items, skipping separators, and expects seven choices. A
// paused state gives resume rather than pause, and no active customer is set.
TEST(TrayMenuIds, EveryItemOfTheMenuReadsBackAsWhatItAsksFor) {
  using enum TrayMenuAction;
  TrayState state;
  state.timer_kind = TimerKind::paused;
  state.customers = {acme, {"c3", "Gamma", true}};
  std::vector<std::optional<TrayMenuChoice>> read;
  for (const auto& entry : build_tray_menu(state).entries) {
    if (const auto* item = std::get_if<platform::MenuItem>(&entry)) read.push_back(parse_tray_menu_id(item->id));
    if (const auto* submenu = std::get_if<platform::Submenu>(&entry))
      for (const auto& item : submenu->items) read.push_back(parse_tray_menu_id(item.id));
  }
  EXPECT_EQ(read, (std::vector<std::optional<TrayMenuChoice>>{{{show, ""}},
                                                               {{resume, ""}},
                                                               {{stop, ""}},
                                                               {{select_customer, "c1"}},
                                                               {{select_customer, "c3"}},
                                                               {{logout, ""}},
                                                               {{quit, ""}}}));
  // When running, entry 2 becomes the pause item; there is no away block to shift it.
  state.timer_kind = TimerKind::running;
  EXPECT_EQ(parse_tray_menu_id(std::get<platform::MenuItem>(build_tray_menu(state).entries[2]).id),
            (TrayMenuChoice{pause, ""}));
  // The empty submenu's placeholder asks for nothing.
  const auto empty = std::get<platform::Submenu>(build_tray_menu(std::nullopt).entries[4]);
  // Entry 4 of the no-snapshot menu is the customer submenu, and its "customer:none" placeholder
  // must read as nothing.
  EXPECT_EQ(parse_tray_menu_id(empty.items.at(0).id), std::nullopt);
}

TEST(TrayMenuIds, ClickedIdsAreReadExactly) {
  using enum TrayMenuAction;
  // Repeated prefixes are stripped, so "customer:customer:c7" gives c7. "customer:" alone gives an
  // empty customer id. "none2" is a real id, but "none" after stripping is rejected. Case and
  // trailing spaces are not tolerated.
  const std::pair<std::string_view, std::optional<TrayMenuChoice>> cases[] = {
      {"customer:c7", TrayMenuChoice{select_customer, "c7"}},
      {"customer:customer:c7", TrayMenuChoice{select_customer, "c7"}},
      {"customer:", TrayMenuChoice{select_customer, ""}},
      {"customer:none", std::nullopt},
      {"customer:customer:none", std::nullopt},
      {"customer:none2", TrayMenuChoice{select_customer, "none2"}},
      {"customer", std::nullopt},
      {"Pause", std::nullopt},
      {"pause ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [id, choice] : cases) EXPECT_EQ(parse_tray_menu_id(id), choice) << id;
  EXPECT_EQ(tray_menu_id(select_customer, "c7"), "customer:c7");
  // The customer id defaults to empty and is ignored for actions other than select_customer.
  EXPECT_EQ(tray_menu_id(pause), "pause");
}

}  // namespace
}  // namespace zentimo::tray
