/*
 * Wires the shell at start-up. register_state_objects must run first, because start_shell reads
 * the ticker state. start_shell creates the tray and connects menu clicks, window closing,
 * activation, away detection, shortcuts and the ticker to page events or window actions.
 * keep_main_window_reachable shares one record between the close and tray-host handlers, so a
 * window is never closed and stays reachable with or without a tray.
 */
#include "shell/startup.hpp"

#include <fmt/core.h>

#include <memory>
#include <utility>
#include <string>

#include "reminders/idle_reminder.hpp"
#include "shell/away.hpp"
#include "reminders/notifications.hpp"
#include "shell/page_events.hpp"
#include "shell/shortcuts.hpp"
#include "shell/tray_image.hpp"
#include "shell/windows.hpp"
#include "tray/title_font.hpp"
#include "tray/tray_menu.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell {

// One of each, looked up later by type through the app.
void register_state_objects(platform::App& app) {
  app.manage(std::make_shared<tray::TrayMenuSignatureState>());
  app.manage(std::make_shared<tray::TrayTickerState>());
  app.manage(std::make_shared<reminders::NativeNotificationDiagnosticsState>());
  app.manage(std::make_shared<AwayState>());
  app.manage(std::make_shared<ShortcutBinder>());
}

void handle_tray_menu_click(platform::App& app, std::string_view id) {
  const auto choice = tray::parse_tray_menu_id(id);
  // Ids the parser does not recognise are ignored.
  if (!choice) return;
  using enum tray::TrayMenuAction;
  switch (choice->action) {
    case show: show_main_window(app); break;
    case pause: dispatch_tray_action(app, R"({"type":"pause"})"); break;
    case resume: dispatch_tray_action(app, R"({"type":"resume"})"); break;
    case stop: dispatch_tray_action(app, R"({"type":"stop"})"); break;
    // The customer id is JSON-escaped into the detail.
    case select_customer: dispatch_tray_action(app, select_customer_detail(choice->customer_id)); break;
    case logout: dispatch_tray_action(app, R"({"type":"logout"})"); break;
    case discard_away_time: dispatch_tray_action(app, R"({"type":"discard-away-time"})"); break;
    case keep_away_time: dispatch_tray_action(app, R"({"type":"keep-away-time"})"); break;
    case discard_and_continue: dispatch_tray_action(app, R"({"type":"discard-and-continue"})"); break;
    case quit: app.exit(0); break;
  }
}

tray::TickerCalls ticker_calls(platform::App& app, const Clock& clock) {
  // The lambdas hold the app by reference, so the app must outlive the ticker; the clock is
  // copied.
  return {
      .heartbeat_gap = [&app](std::int64_t last_tick_ms) { heartbeat_gap(app, last_tick_ms); },
      .send_idle_reminder = [&app, clock] { reminders::send_idle_reminder(app, clock); },
  };
}

void keep_main_window_reachable(platform::App& app) {
  auto window = app.window(kMainWindow);
  if (!window) return;
  struct Host {
    // Until the desktop reports, a close minimises instead of hiding.
    bool present = false;  // until the desktop says otherwise, a close must not lose the window
    // Set on the first tray-host report, which lets the handler tell that report apart.
    bool known = false;
    // Ensures the missing-tray warning is printed only once.
    bool told = false;
  };
  auto host = std::make_shared<Host>();
  // The handlers hold a weak pointer, so they do not keep the window alive.
  std::weak_ptr<platform::Window> weak = window;
  window->on_close_requested([weak, host] {
    // A close never closes. The window is hidden when a tray icon can bring it back, and minimised
    // otherwise.
    if (auto window = weak.lock()) (void)(host->present ? window->hide() : window->minimize());
    return platform::CloseAction::prevent;
  });
  app.on_tray_host([&app, weak, host](bool present) {
    host->present = present;
    // True only for the first report.
    const bool first = !std::exchange(host->known, true);
    if (present) {
      fmt::print(stderr, "info: The desktop shows the tray icon: closing the window hides it\n");
      return;
    }
    if (!std::exchange(host->told, true))
      fmt::print(stderr,
                 "warning: No tray host on this desktop, so the tray icon is not shown: closing the window "
                 "minimises it; quit with {}\n",
                 app.desktop().quit_hint);
    auto window = weak.lock();
    // A visible window is left as it is when the tray goes away.
    if (!window || window->visible()) return;
    // Still hidden at the first answer: a launch with the session that would have waited in the tray.
    if (first) show_main_window(app);
    else (void)window->minimize();
  });
}

void start_hidden(platform::ShellConfig& config) {
  // Hides and unfocuses every window of the configuration, for a launch by the session.
  for (auto& window : config.windows) window.visible = window.focused = false;
}

Result<> start_shell(platform::App& app, const Clock& clock) {
  platform::TrayIconConfig tray_config;
  tray_config.id = tray::kTrayId;
  tray_config.tooltip = kTrayTooltip;
  tray_config.image = tray_image();
  tray_config.menu = tray::build_tray_menu(std::nullopt);
  tray_config.on_menu_click = [&app](const std::string& id) { handle_tray_menu_click(app, id); };
  auto tray = app.create_tray(std::move(tray_config));
  // If the tray cannot be created, start_shell returns before registering any other handler.
  if (!tray) return fail(tray.error());

  tray::apply_native_tray_timer_font(app);
  keep_main_window_reachable(app);
  app.on_activate([&app] { show_main_window(app); });
  watch_away(app, clock);
  handle_shortcuts(app);
  // Reads the ticker state that register_state_objects added.
  tray::spawn_tray_ticker(app, app.state<tray::TrayTickerState>().ticker, clock, ticker_calls(app, clock));
  // The icon stays registered under its id; the local handle goes here.
  return {};
}

}  // namespace zentimo::shell
