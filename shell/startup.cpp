#include "shell/startup.hpp"

#include <memory>
#include <string>

#include "reminders/notifications.hpp"
#include "shell/page_events.hpp"
#include "shell/tray_image.hpp"
#include "shell/windows.hpp"
#include "tray/ticker.hpp"
#include "tray/title_font.hpp"
#include "tray/tray_menu.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell {

namespace {

constexpr std::string_view kCustomerPrefix = "customer:";

void select_customer(platform::App& app, std::string_view id) {
  while (id.starts_with(kCustomerPrefix)) id.remove_prefix(kCustomerPrefix.size());
  if (id == "none") return;  // the placeholder of an empty submenu
  dispatch_tray_action(app, select_customer_detail(id));
}

}  // namespace

void register_state_objects(platform::App& app) {
  app.manage(std::make_shared<tray::TrayMenuSignatureState>());
  app.manage(std::make_shared<tray::TrayTickerState>());
  app.manage(std::make_shared<reminders::NativeNotificationDiagnosticsState>());
}

void handle_tray_menu_click(platform::App& app, std::string_view id) {
  if (id == "show") show_main_window(app);
  else if (id == "pause") dispatch_tray_action(app, R"({"type":"pause"})");
  else if (id == "resume") dispatch_tray_action(app, R"({"type":"resume"})");
  else if (id == "stop") dispatch_tray_action(app, R"({"type":"stop"})");
  else if (id == "logout") dispatch_tray_action(app, R"({"type":"logout"})");
  else if (id == "quit") app.exit(0);
  else if (id.starts_with(kCustomerPrefix)) select_customer(app, id);
}

void hide_main_window_on_close(platform::App& app) {
  auto window = app.window(kMainWindow);
  if (!window) return;
  std::weak_ptr<platform::Window> weak = window;
  window->on_close_requested([weak] {
    if (auto window = weak.lock()) (void)window->hide();
    return platform::CloseAction::prevent;
  });
}

Result<> start_shell(platform::App& app, const Clock& clock) {
  platform::TrayIconConfig tray_config;
  tray_config.id = tray::kTrayId;
  tray_config.tooltip = kTrayTooltip;
  tray_config.image = tray_image();
  tray_config.menu = tray::build_tray_menu(std::nullopt);
  tray_config.on_menu_click = [&app](const std::string& id) { handle_tray_menu_click(app, id); };
  auto tray = app.create_tray(std::move(tray_config));
  if (!tray) return fail(tray.error());

  tray::apply_native_tray_timer_font(app);
  hide_main_window_on_close(app);
  tray::spawn_tray_ticker(app, app.state<tray::TrayTickerState>().ticker, clock);
  // The icon stays registered under its id; the local handle goes here.
  return {};
}

}  // namespace zentimo::shell
