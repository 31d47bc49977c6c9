#pragma once
// What the shell's start benchmark and its bare WebKitGTK reference measure, done the same way on
// both sides: the load's stages, the moment the panel shows the stored running timer, memory with
// the panel and with the dashboard, and the application's CPU use and memory while it idles with
// the window shown and then hidden.
// Waits run the main loop and sleep in it between events, so they add no work of their own.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/shell/process_tree.hpp"
#include "bench/shell/start_stages.hpp"
#include "platform/wait.hpp"

namespace zentimo::bench {

inline constexpr const char* kDesktopPage = "shell://localhost/desktop/";

// Sessions the cloud holds for the signed-in user, and how long memory is left to settle before
// it is read.
inline constexpr int kStoredSessions = 1000;
inline constexpr int kSettleMs = 5000;

// Runs the main loop until `done` answers true or `timeout_ms` has passed; answers done(). It
// sleeps in the loop between events; a source just after the deadline wakes the last sleep.
inline bool wait_for(const std::function<bool()>& done, int timeout_ms) {
  const guint wake = g_timeout_add(timeout_ms + 1, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const bool met = platform::wait_until(done, std::chrono::milliseconds(timeout_ms),
                                        [] { g_main_context_iteration(nullptr, TRUE); });
  g_source_remove(wake);
  return met;
}

inline std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

inline void run_for(int ms) {
  wait_for([] { return false; }, ms);
}

// Runs the body of an async function in the page; `answer` gets its value as JSON, or nothing
// when the script failed or the page went away first.
inline void call_page(WebKitWebView* view, const std::string& body, std::function<void(std::optional<std::string>)> answer) {
  using Answer = std::function<void(std::optional<std::string>)>;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (!value) return (*answer)(std::nullopt);
        char* json = jsc_value_to_json(value, 0);
        (*answer)(std::string(json ? json : "null"));
        g_free(json);
        g_object_unref(value);
      },
      new Answer(std::move(answer)));
}

// The same, waiting for the answer: nothing when there was none in time. (The answer may still
// come after a wait that gave up, so it lands in state of its own.)
inline std::optional<std::string> ask_page(WebKitWebView* view, const std::string& body, int timeout_ms) {
  struct Answer {
    bool done = false;
    std::optional<std::string> value;
  };
  auto answer = std::make_shared<Answer>();
  call_page(view, body, [answer](std::optional<std::string> value) {
    answer->value = std::move(value);
    answer->done = true;
  });
  wait_for([&] { return answer->done; }, timeout_ms);
  return answer->value;
}

// Resolves once `condition` (an expression) holds, watching the document for changes.
inline std::string when(const std::string& condition, const std::string& answer) {
  return "const holds = () => " + condition + R"(;
    if (!holds()) await new Promise((resolve) => new MutationObserver((_, observer) => {
      if (holds()) { observer.disconnect(); resolve(); }
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true }));
    return )" + answer + ";";
}

inline const std::string kPanelShown =
    when(R"(document.querySelector('[role="timer"]')?.closest("div")?.textContent?.includes("Running"))", "Date.now()");

inline std::string dashboard_shown(int sessions) {
  return when(R"(Number(document.querySelector('[role="table"][aria-label="Sessions"]')?.getAttribute("aria-rowcount") ?? 0) > )" +
                  std::to_string(sessions),
              "true");
}

// Marks "started", "committed" and "finished" as the view loads; at the desktop page's commit it
// starts watching for the running timer and marks "shown" when the panel shows it.
inline void watch_load(WebKitWebView* view, StartStages& stages) {
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                     auto& stages = *static_cast<StartStages*>(data);
                     if (event == WEBKIT_LOAD_STARTED) stages.mark("started");
                     if (event == WEBKIT_LOAD_FINISHED) stages.mark("finished");
                     if (event != WEBKIT_LOAD_COMMITTED || stages.has("committed")) return;
                     stages.mark("committed");
                     if (uri_of(view) != kDesktopPage) return;
                     call_page(view, kPanelShown, [&stages](std::optional<std::string> at) {
                       if (at) stages.mark("shown", std::stod(*at));
                     });
                   }),
                   &stages);
}

// Signed in with a running timer stored: memory once the panel showed it and settled, then once
// the dashboard shows the stored sessions and settled. False when a page did not show.
inline bool measure_panel_and_dashboard(StartStages& stages, WebKitWebView* view, const std::function<void()>& open_dashboard) {
  if (!wait_for([&] { return stages.has("shown"); }, 60000)) return false;
  run_for(kSettleMs);
  stages.value("pss_panel_kib", static_cast<double>(tree_pss_kib()));
  open_dashboard();
  // Asked once the dashboard's document is there (a script given to the page before would run in
  // the panel's), and again should that document give way to another.
  std::optional<std::string> shown;
  for (int asked = 0; asked < 3 && shown != "true"; ++asked) {
    if (!wait_for([&] { return uri_of(view) != kDesktopPage && !webkit_web_view_is_loading(view); }, 30000)) return false;
    shown = ask_page(view, dashboard_shown(kStoredSessions), 60000);
  }
  if (shown != "true") return false;
  run_for(kSettleMs);
  stages.value("pss_dashboard_kib", static_cast<double>(tree_pss_kib()));
  return true;
}

// The panel with a running timer left alone, shown and then hidden.
struct IdleRun {
  double shown_minutes = 1;   // at least the minute of CPU use
  double hidden_minutes = 5;  // at least the settling and the minute of CPU use
  std::function<bool()> hide;  // false when the window stayed
  // The tray title's changes so far; none without a tray.
  std::function<long()> title_changes;
};

// Shown: CPU use of the whole application over 60 s once the page has settled, and memory at the
// start of that minute and after `shown_minutes`. Then hidden: CPU use over 60 s once settled, and
// memory after `hidden_minutes`. With a tray, how often its title changed in each minute of CPU.
inline bool measure_idle(StartStages& stages, const IdleRun& run) {
  if (!wait_for([&] { return stages.has("shown"); }, 60000)) return false;
  run_for(2 * kSettleMs);
  const auto idle_minute = [&](const std::string& cpu_key, const std::string& title_key) {
    const double cpu = tree_cpu_seconds();
    const double started = now_ms();
    const long titles = run.title_changes ? run.title_changes() : 0;
    run_for(60000);
    stages.value(cpu_key, 100 * (tree_cpu_seconds() - cpu) / ((now_ms() - started) / 1000));
    if (run.title_changes) stages.value(title_key, static_cast<double>(run.title_changes() - titles));
  };
  stages.value("pss_before_kib", static_cast<double>(tree_pss_kib()));
  idle_minute("idle_cpu_percent", "title_changes_shown");
  run_for(static_cast<int>((std::max(run.shown_minutes, 1.0) - 1) * 60000));
  stages.value("pss_after_kib", static_cast<double>(tree_pss_kib()));

  const double hidden_at = now_ms();
  if (!run.hide()) return false;
  run_for(kSettleMs);
  idle_minute("idle_hidden_cpu_percent", "title_changes_hidden");
  run_for(std::max(0, static_cast<int>(run.hidden_minutes * 60000 - (now_ms() - hidden_at))));
  stages.value("pss_hidden_kib", static_cast<double>(tree_pss_kib()));
  return true;
}

// A number of minutes from the environment, else `fallback`.
inline double minutes_from(const char* variable, double fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? std::stod(value) : fallback;
}

}  // namespace zentimo::bench
