/*
 * Maps the page's two shortcut settings to desktop bindings and back to a JSON answer.
 * ShortcutBinder allows one bind at a time: it keeps the newest pending keys, queues replies and
 * reuses the last answer for a repeat request. handle_shortcuts turns presses into the tray's
 * toggle action or shows the window.
 */
#include "shell/shortcuts.hpp"

#include <nlohmann/json.hpp>

#include "shell/page_events.hpp"
#include "shell/windows.hpp"

namespace zentimo::shell {

namespace {

struct Wanted {
  const char* id;
  const char* json_key;
  const char* description;
  std::string ShortcutKeys::*key;
};
// Pairs each shortcut id with its JSON key, its description and the ShortcutKeys field it reads.
constexpr Wanted kWanted[] = {
    {kToggleTimerShortcut, "toggleTimer", "Start or stop the timer", &ShortcutKeys::toggle_timer},
    {kShowWindowShortcut, "showWindow", "Show the Zentimo window", &ShortcutKeys::show_window},
};

}  // namespace

ShortcutPlan plan_shortcuts(const ShortcutKeys& keys) {
  ShortcutPlan plan;
  for (const auto& wanted : kWanted) {
    const auto& text = keys.*wanted.key;
    // An empty setting means the key is off: nothing is bound and its slot stays empty.
    if (text.empty()) continue;
    auto key = platform::parse_shortcut_key(text);
    if (key) plan.shortcuts.push_back({wanted.id, wanted.description, *key});
    else plan.refused.push_back({wanted.id, "", key.error()});
  }
  return plan;
}

std::string shortcuts_answer(const ShortcutPlan& plan, const Result<platform::BoundShortcuts>& bound) {
  nlohmann::ordered_json answer{{"available", bound.has_value()},
                                {"method", bound ? bound->method : ""},
                                {"reason", bound ? "" : bound.error()}};
  for (const auto& wanted : kWanted) {
    nlohmann::ordered_json state{{"bound", ""}, {"error", ""}};
    const auto take = [&](const std::vector<platform::ShortcutBinding>& bindings) {
      for (const auto& binding : bindings)
        if (binding.id == wanted.id) state = {{"bound", binding.bound}, {"error", binding.error}};
    };
    if (bound) take(bound->bindings);
    // Refusals are applied after the desktop's results, so a key that failed to parse reports the
    // parser's error.
    take(plan.refused);
    answer[wanted.json_key] = std::move(state);
  }
  return answer.dump();
}

void ShortcutBinder::request(platform::App& app, ShortcutKeys keys, platform::Reply reply) {
  // A bind must not be running. An empty answered_for_ never compares equal, so the first request
  // always binds.
  if (!binding_ && answered_for_ == keys) return reply(answer_);
  waiting_.push_back(std::move(reply));
  // A newer request replaces any pending keys, and all queued replies get the newest answer.
  next_ = std::move(keys);
  if (!binding_) start(app);
}

void ShortcutBinder::start(platform::App& app) {
  binding_ = true;
  auto keys = std::move(*next_);
  next_.reset();
  auto plan = plan_shortcuts(keys);
  // Copied, because the callback captures the whole plan, refusals included.
  auto shortcuts = plan.shortcuts;
  // `done` may run before bind_shortcuts returns.
  app.bind_shortcuts(std::move(shortcuts), [this, &app, keys, plan](const Result<platform::BoundShortcuts>& bound) {
    binding_ = false;
    answered_for_ = keys;
    answer_ = shortcuts_answer(plan, bound);
    // All replies stay queued until the newest keys are bound.
    if (next_ && *next_ != keys) return start(app);  // asked for others meanwhile: the waiting get those
    next_.reset();
    // std::exchange empties the queue before replying, so a reply that calls request again queues
    // into a fresh list.
    for (auto& reply : std::exchange(waiting_, {})) reply(answer_);
  });
}

void handle_shortcuts(platform::App& app) {
  app.on_shortcut([&app](const std::string& id) {
    // Any other id is ignored.
    if (id == kToggleTimerShortcut) dispatch_tray_action(app, R"({"type":"toggle-timer"})");
    else if (id == kShowWindowShortcut) show_main_window(app);
  });
}

}  // namespace zentimo::shell
