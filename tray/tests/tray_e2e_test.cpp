// The real shell on a virtual display: a page push sets the indicator's label and menu, the title
// ticks, the native reminder reaches the notification daemon (dunst, started by the session bus),
// and a tray click reaches the page.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_probe.hpp"
#include "platform/gtk/tray_indicator.hpp"
#include "shell/assembly.hpp"
#include "tray/ticker.hpp"
#include "tray/title_font.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::tray {
namespace {

namespace probe = platform::gtk_probe;
using nlohmann::json;

// The shell clock, moved on by the test to stand for time passing.
std::atomic<std::int64_t> clock_skew_ms{0};
std::int64_t skewed_clock() { return system_clock_ms() + clock_skew_ms.load(); }

std::string script_value(platform::Window& window, const std::string& body) {
  auto value = probe::run_script(window, body);
  return value ? *value : "error: " + value.error();
}

// One line per menu entry as the panel would show it: "id label", "(off)" when disabled.
void describe(GtkMenu* menu, std::vector<std::string>& lines, const std::string& indent = "") {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* node = children; node; node = node->next) {
    auto* widget = GTK_WIDGET(node->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      lines.push_back(indent + "---");
      continue;
    }
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "zentimo-item-id"));
    std::string line = indent + (id ? std::string(id) + " " : "") + gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
    if (!gtk_widget_get_sensitive(widget)) line += " (off)";
    lines.push_back(line);
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
      describe(GTK_MENU(submenu), lines, indent + "  ");
  }
  g_list_free(children);
}

std::vector<std::string> menu_lines(platform::TrayIcon& tray) {
  std::vector<std::string> lines;
  describe(dynamic_cast<platform::gtk::TrayIndicator&>(tray).menu(), lines);
  return lines;
}

bool thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return true;
  }
  return false;
}

void drive(platform::App& app) {
  auto main = app.window("main");
  auto tray = app.tray(kTrayId);
  ASSERT_TRUE(main && tray);
  auto& window = *main;
  // The listeners go on a page without behaviour of its own (the desktop page passes on to sign-in).
  probe::load_uri(window, "shell://localhost/auth/captcha/");
  ASSERT_TRUE(probe::wait_until([&] {
    return script_value(window, "return document.readyState === 'complete' && location.href;") ==
           R"("shell://localhost/auth/captcha/")";
  }));
  ASSERT_EQ(script_value(window, "window.seen = []; for (const name of ['bw-tray-action', 'bw-system-idle-signal']) "
                                 "addEventListener(name, (event) => seen.push(event.detail.type)); return true;"),
            "true");
  EXPECT_EQ(probe::tray_label_guide(*tray), kTrayTitleGuide);
  // The guide is at least as wide as the widest titles, as the desktop's font draws them.
  for (const auto& [kind, ms, name] : std::vector<std::tuple<const char*, std::int64_t, std::string>>{
           {"paused", 88 * 3'600'000 + 58 * 60'000 + 58'000, std::string(19, 'W')},
           {"paused", 99 * 3'600'000, std::string(19, 'M')},
           {"paused", 0, "ÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄ"},
           {"running", 0, std::string(19, 'W')},
       }) {
    TrayTickerInner record;
    record.state.timer_kind = reminders::parse_timer_kind(kind);
    record.state.accumulated_ms = ms;
    record.state.active_customer_id = "c1";
    record.state.customers = {{"c1", name, true}};
    const auto title = tray_title_value_from(record, 0);
    EXPECT_GE(probe::text_width(kTrayTitleGuide), probe::text_width(title)) << title;
  }

  // A running timer of a pinned customer whose name is longer than the title shows.
  EXPECT_EQ(script_value(window, R"(return await __SHELL__.core.invoke('set_tray_state', {state: {
      timerKind: 'running', activeCustomerId: 'c1', startedAtMs: Date.now() - 3723000, accumulatedMs: 0,
      customers: [{id: 'c1', name: 'Ärztehaus am Marktplatz Süd', isPinned: true},
                  {id: 'c2', name: 'Beta', isPinned: false}, {id: 'c3', name: 'Gamma', isPinned: true}]}});)"),
            "null");
  // The ticker may set a title computed just before the push; the next wake-up corrects it.
  EXPECT_TRUE(probe::wait_until([&] { return probe::tray_label(*tray).starts_with("01:02:0"); }, 3000));
  const std::string first = probe::tray_label(*tray);
  EXPECT_TRUE(first.ends_with(" Ärztehaus am Markt...")) << first;
  EXPECT_EQ(menu_lines(*tray), (std::vector<std::string>{
                                   "show Show Timer",
                                   "---",
                                   "pause Pause Timer",
                                   "stop Stop Timer",
                                   "Switch Customer",
                                   "  customer:c1 ✓ Ärztehaus am Marktplatz Süd",
                                   "  customer:c3 Gamma",
                                   "---",
                                   "logout Log Out",
                                   "---",
                                   "quit Quit",
                               }));

  // The ticker moves the title on by itself, from its own thread.
  EXPECT_TRUE(thread_named("bw-tray-ticker"));
  EXPECT_TRUE(probe::wait_until([&] { return probe::tray_label(*tray) != first; }, 5000)) << first;

  // A tray click reaches the page.
  EXPECT_TRUE(probe::click_tray_item(*tray, "pause"));
  EXPECT_TRUE(probe::wait_until([&] { return script_value(window, "return seen;") == R"(["pause"])"; }));

  // Idle with the reminder armed for one minute; then a minute and more passes in one step, as
  // after a sleep: the page hears of the gap and the reminder reaches the notification daemon.
  EXPECT_EQ(script_value(window, R"(return await __SHELL__.core.invoke('set_tray_state', {state: {
      timerKind: 'idle', customers: [], activeCustomerId: null, startedAtMs: null, accumulatedMs: 0,
      reminder: {enabled: true, systemNotifications: true, notificationPermission: 'granted',
                 afterMinutes: 1, repeatMinutes: 30}}});)"),
            "null");
  EXPECT_EQ(probe::tray_label(*tray), "");
  EXPECT_EQ(menu_lines(*tray)[2], "pause Pause Timer (off)");
  EXPECT_EQ(menu_lines(*tray)[5], "  customer:none No customers (off)");
  clock_skew_ms += 61'000;
  const std::string reminder = "Zentimo | No timer is running. Start one if you are working.";
  EXPECT_TRUE(probe::wait_until([&] {
    const auto shown = probe::notifications_shown();
    return std::find(shown.begin(), shown.end(), reminder) != shown.end();
  }));
  EXPECT_TRUE(probe::wait_until(
      [&] { return script_value(window, "return seen;") == R"(["pause","heartbeat-gap"])"; }, 5000));
  const auto diagnostics =
      json::parse(script_value(window, "return await __SHELL__.core.invoke('notification_diagnostics');"));
  EXPECT_EQ(diagnostics["platform"], "linux");
  EXPECT_EQ(diagnostics["lastSource"], "native-idle-reminder");
  EXPECT_EQ(diagnostics["lastError"], nullptr);
  EXPECT_EQ(diagnostics["soundPath"], "/usr/share/sounds/freedesktop/stereo/complete.oga");
}

TEST(TrayEndToEnd, PushTickReminderAndClick) {
  auto status = shell::run_shell({.clock = skewed_clock, .drive = [](platform::App& app) { drive(app); }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace zentimo::tray
