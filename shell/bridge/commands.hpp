#pragma once
// The bridge command table: the eight commands a page may invoke, on the main thread, one at a time.
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/platform.hpp"

namespace zentimo::shell::bridge {

// Answers the command's JSON value (null when it has none) as text, or the error text the page's
// promise rejects with: an argument error, an unknown command, or the command's own failure.
Result<std::string> invoke_command(platform::App& app, const Clock& clock, std::string_view command,
                                   std::string_view args_json);

}  // namespace zentimo::shell::bridge
