#include "shell/bridge/commands.hpp"

#include <fmt/core.h>

#include <array>
#include <exception>

#include "reminders/notifications.hpp"
#include "shell/bridge/args.hpp"
#include "shell/windows.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell::bridge {

namespace {

using Answer = Result<std::string>;

Answer null_answer(const Result<>& done) {
  if (!done) return fail(done.error());
  return std::string("null");
}
Answer string_answer(const std::string& text) { return json(text).dump(); }
Answer payload_answer(const Result<nlohmann::ordered_json>& payload) {
  if (!payload) return fail(payload.error());
  return payload->dump();
}

struct Command {
  std::string_view name;
  Answer (*run)(platform::App& app, const Clock& clock, const Args& args);
};

constexpr std::array<Command, 8> kCommands{{
    {"set_tray_state",
     [](platform::App& app, const Clock& clock, const Args& args) -> Answer {
       auto state = args.get<tray::TrayState>("state");
       if (!state) return fail(state.error());
       return null_answer(tray::set_tray_state(app, *state, clock));
     }},
    {"open_dashboard", [](platform::App& app, const Clock&, const Args&) { return null_answer(open_dashboard(app)); }},
    {"open_compact_timer",
     [](platform::App& app, const Clock&, const Args&) { return null_answer(open_compact_timer(app)); }},
    {"notification_permission",
     [](platform::App&, const Clock&, const Args&) { return string_answer(reminders::notification_permission()); }},
    {"request_notification_permission",
     [](platform::App&, const Clock&, const Args&) {
       return string_answer(reminders::request_notification_permission());
     }},
    {"send_idle_reminder_notification",
     [](platform::App& app, const Clock& clock, const Args& args) -> Answer {
       auto body = args.get<std::string>("body");
       if (!body) return fail(body.error());
       return null_answer(reminders::send_idle_reminder_notification(app, *body, clock));
     }},
    {"notification_diagnostics",
     [](platform::App& app, const Clock&, const Args&) {
       return payload_answer(reminders::notification_diagnostics_payload(app));
     }},
    {"test_idle_reminder_sound",
     [](platform::App& app, const Clock& clock, const Args&) {
       return payload_answer(reminders::test_idle_reminder_sound(app, clock));
     }},
}};

}  // namespace

Answer invoke_command(platform::App& app, const Clock& clock, std::string_view command, std::string_view args_json) {
  for (const auto& entry : kCommands) {
    if (entry.name != command) continue;
    // A failure inside a command answers its text; it must never unwind into the event loop.
    try {
      return entry.run(app, clock, Args(command, args_json));
    } catch (const std::exception& error) {
      return fail(fmt::format("command `{}` failed: {}", command, error.what()));
    }
  }
  return fail(fmt::format("command `{}` not found", command));
}

}  // namespace zentimo::shell::bridge
