#pragma once
// Messages from the shell to the page of the window "main": one-line scripts that dispatch a
// window CustomEvent. Fire and forget: when there is no window "main" nothing happens, and the
// evaluation's errors are dropped.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace zentimo::shell {

inline constexpr const char* kMainWindow = "main";

// `detail` is a JSON text, inserted into the script unchanged.
void dispatch_tray_action(platform::App& app, std::string_view detail);

// Any thread; the window shell carries the evaluation over to the main thread.
void dispatch_system_idle_signal(platform::App& app, std::string_view type, std::int64_t occurred_at_ms);

// The scripts themselves, for the callers above and their tests.
std::string tray_action_script(std::string_view detail);
std::string system_idle_signal_script(std::string_view type, std::int64_t occurred_at_ms);

// {"type":"select-customer","customerId":<id as a JSON string>}
std::string select_customer_detail(std::string_view customer_id);

// A JSON string literal: quotation mark, backslash and control characters escaped, other characters
// kept; invalid UTF-8 becomes U+FFFD.
std::string json_string(std::string_view text);

}  // namespace zentimo::shell
