#pragma once
// The bridge command table: the commands a page may invoke, on the main thread.
#include <string_view>

#include "platform/clock.hpp"
#include "platform/platform.hpp"

namespace zentimo::shell::bridge {

// Answers through `reply`, once: the command's JSON value (null when it has none) as text, or the
// error text the page's promise rejects with (an argument error, an unknown command, or the
// command's own failure). Commands answer at once, except a notification, which is answered when
// the notification service has, and global shortcuts, answered when the desktop has bound them.
void invoke_command(platform::App& app, const Clock& clock, std::string_view command, std::string_view args_json,
                    platform::Reply reply);

}  // namespace zentimo::shell::bridge
