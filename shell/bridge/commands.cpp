/*
 * Maps a command name from the page to a handler in a fixed table, and turns each handler's
 * outcome into answer text: "null" for a success without a value, a JSON string, a dumped payload,
 * or the failure text. invoke_command builds Args from the raw text on every call, so a bad record
 * only fails when a handler calls get, which each handler does before any other work. Most
 * handlers reply directly. send_idle_reminder_notification and set_global_shortcuts hand the reply
 * on and answer later.
 */
#include "shell/bridge/commands.hpp"

#include <fmt/core.h>

#include <array>
#include <exception>

#include "reminders/notifications.hpp"
#include "shell/away.hpp"
#include "shell/bridge/args.hpp"
#include "shell/shortcuts.hpp"
#include "shell/windows.hpp"
#include "tray/tray_intake.hpp"

namespace zentimo::shell::bridge {

namespace {

using Answer = Result<std::string>;
using platform::Reply;

// A success without a value becomes the JSON text null, and a failure passes its text through
// unchanged.
Answer null_answer(const Result<>& done) {
  if (!done) return fail(done.error());
  return std::string("null");
}
// Dumping through json quotes and escapes the text, so granted becomes "granted" with the
// quotation marks.
Answer string_answer(const std::string& text) { return json(text).dump(); }
// ordered_json keeps the keys in the order the payload inserted them, and the page receives them
// in that order.
Answer payload_answer(const Result<nlohmann::ordered_json>& payload) {
  if (!payload) return fail(payload.error());
  return payload->dump();
}

struct Command {
  std::string_view name;
  // A plain function pointer. The lambdas below capture nothing, so they convert to it and the
  // table can be constexpr.
  void (*run)(platform::App& app, const Clock& clock, const Args& args, const Reply& reply);
};

// The unknown case, and any value outside the enum, leave the switch and answer "unknown".
std::string_view support_name(InputIdleSupport support) {
  switch (support) {
    case InputIdleSupport::available: return "available";
    case InputIdleSupport::unavailable: return "unavailable";
    case InputIdleSupport::unknown: break;
  }
  return "unknown";
}

// The array size must equal the entry count. Lookup walks the entries in order and compares names
// byte for byte.
constexpr std::array<Command, 10> kCommands{{
    {"set_tray_state",
     [](platform::App& app, const Clock& clock, const Args& args, const Reply& reply) {
       auto state = args.get<tray::TrayState>("state");
       if (!state) return reply(fail(state.error()));
       auto stored = tray::set_tray_state(app, *state, clock);
       // changed() runs whether or not storing succeeded. The reply then carries the storing
       // result.
       app.state<AwayState>().changed();
       reply(null_answer(stored));
     }},
    {"open_dashboard",
     [](platform::App& app, const Clock&, const Args&, const Reply& reply) { reply(null_answer(open_dashboard(app))); }},
    {"open_compact_timer",
     [](platform::App& app, const Clock&, const Args&, const Reply& reply) {
       reply(null_answer(open_compact_timer(app)));
     }},
    {"notification_permission",
     [](platform::App&, const Clock&, const Args&, const Reply& reply) {
       reply(string_answer(reminders::notification_permission()));
     }},
    {"request_notification_permission",
     [](platform::App&, const Clock&, const Args&, const Reply& reply) {
       reply(string_answer(reminders::request_notification_permission()));
     }},
    {"send_idle_reminder_notification",
     [](platform::App& app, const Clock& clock, const Args& args, const Reply& reply) {
       auto body = args.get<std::string>("body");
       if (!body) return reply(fail(body.error()));
       // The reply is copied into the callback, so it outlives this call. The page's answer waits
       // until the service answers.
       reminders::send_idle_reminder_notification(app, *body, clock,
                                                  [reply](const Result<>& sent) { reply(null_answer(sent)); });
     }},
    {"notification_diagnostics",
     [](platform::App& app, const Clock&, const Args&, const Reply& reply) {
       reply(payload_answer(reminders::notification_diagnostics_payload(app)));
     }},
    {"test_idle_reminder_sound",
     [](platform::App& app, const Clock& clock, const Args&, const Reply& reply) {
       reply(payload_answer(reminders::test_idle_reminder_sound(app, clock)));
     }},
    {"input_idle_support",
     [](platform::App& app, const Clock&, const Args&, const Reply& reply) {
       reply(string_answer(std::string(support_name(app.state<AwayState>().input_idle.load()))));
     }},
    {"set_global_shortcuts",
     [](platform::App& app, const Clock&, const Args& args, const Reply& reply) {
       // Both keys are read before any binding, so if either is missing or not a string, nothing
       // is requested.
       auto toggle_timer = args.get<std::string>("toggleTimer");
       if (!toggle_timer) return reply(fail(toggle_timer.error()));
       auto show_window = args.get<std::string>("showWindow");
       if (!show_window) return reply(fail(show_window.error()));
       app.state<ShortcutBinder>().request(app, {*toggle_timer, *show_window}, reply);
     }},
}};

}  // namespace

// Only exceptions derived from std::exception are turned into an answer here.
void invoke_command(platform::App& app, const Clock& clock, std::string_view command, std::string_view args_json,
                    Reply reply) {
  for (const auto& entry : kCommands) {
    if (entry.name != command) continue;
    // A failure inside a command answers its text; it must never unwind into the event loop.
    try {
      entry.run(app, clock, Args(command, args_json), reply);
    } catch (const std::exception& error) {
      reply(fail(fmt::format("command `{}` failed: {}", command, error.what())));
    }
    return;
  }
  // Reached when no entry matched exactly. Case and surrounding spaces count, so "Open_Dashboard"
  // is unknown.
  reply(fail(fmt::format("command `{}` not found", command)));
}

}  // namespace zentimo::shell::bridge
