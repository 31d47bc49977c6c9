/*
 * Builds one-line scripts that dispatch CustomEvents and evaluates them in the main window. Text
 * values are inserted as JSON string literals through json_string, times as decimal numbers, and
 * the tray detail as given.
 */
#include "shell/page_events.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

namespace zentimo::shell {

namespace {

void eval_in_main_window(platform::App& app, std::string script) {
  // With no window of that label nothing happens, and the result of eval is discarded.
  if (auto window = app.window(kMainWindow)) (void)window->eval(std::move(script));
}

}  // namespace

std::string json_string(std::string_view text) {
  // Compact output with ensure_ascii off keeps non-ASCII characters as they are. The replace
  // handler turns invalid UTF-8 into U+FFFD instead of throwing.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string tray_action_script(std::string_view detail) {
  // The doubled braces become the literal braces of the JavaScript object around detail.
  return fmt::format("window.dispatchEvent(new CustomEvent('bw-tray-action', {{ detail: {} }}));", detail);
}

std::string system_idle_signal_script(std::string_view type, std::int64_t occurred_at_ms) {
  return fmt::format(
      "window.dispatchEvent(new CustomEvent('bw-system-idle-signal', {{ detail: {{ type: {}, occurredAt: {} }} }}));",
      json_string(type), occurred_at_ms);
}

std::string select_customer_detail(std::string_view customer_id) {
  return fmt::format(R"({{"type":"select-customer","customerId":{}}})", json_string(customer_id));
}

void dispatch_tray_action(platform::App& app, std::string_view detail) {
  eval_in_main_window(app, tray_action_script(detail));
}

void dispatch_system_idle_signal(platform::App& app, std::string_view type, std::int64_t occurred_at_ms) {
  eval_in_main_window(app, system_idle_signal_script(type, occurred_at_ms));
}

}  // namespace zentimo::shell
