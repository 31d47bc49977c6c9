// The real shell on a virtual display with a notification service that takes every notification
// and never answers: the tray title goes on ticking, the window goes on answering, and the page's
// notification command is answered with the timeout, which the diagnostics keep.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_probe.hpp"
#include "shell/assembly.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::tray {
namespace {

namespace probe = platform::gtk_probe;
using nlohmann::json;

constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
</interface></node>)";

// Owns org.freedesktop.Notifications on its own connection and thread; holds every call unanswered.
class SilentService {
 public:
  SilentService() : thread_([this] { serve(); }) {
    while (!owned_ && !failed_) std::this_thread::yield();
  }
  ~SilentService() {
    if (owned_) g_main_loop_quit(loop_);
    thread_.join();
  }
  int calls() const { return calls_; }
  bool owned() const { return owned_; }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus = address ? g_dbus_connection_new_for_address_sync(
                                         address,
                                         static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                         nullptr, nullptr, nullptr)
                                   : nullptr;
    g_free(address);
    if (!bus) {
      failed_ = true;
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto* service = static_cast<SilentService*>(self);
          service->held_.push_back(invocation);  // never answered while the service runs
          ++service->calls_;
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<SilentService*>(self)->owned_ = true; },
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<SilentService*>(self)->failed_ = true; },
        this, nullptr);
    g_main_loop_run(loop_);
    for (auto* invocation : held_)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "gone");
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  GMainLoop* loop_ = nullptr;
  std::vector<GDBusMethodInvocation*> held_;
  std::atomic<int> calls_{0};
  std::atomic<bool> owned_{false}, failed_{false};
  std::thread thread_;
};

std::atomic<std::int64_t> clock_skew_ms{0};
std::int64_t skewed_clock() { return system_clock_ms() + clock_skew_ms.load(); }

std::string script_value(platform::Window& window, const std::string& body) {
  auto value = probe::run_script(window, body);
  return value ? *value : "error: " + value.error();
}

// The title changes twice within `ms`: it still ticks.
bool title_ticks(platform::TrayIcon& tray, int ms = 5000) {
  const auto first = probe::tray_label(tray);
  if (!probe::wait_until([&] { return probe::tray_label(tray) != first; }, ms)) return false;
  const auto second = probe::tray_label(tray);
  return probe::wait_until([&] { return probe::tray_label(tray) != second; }, ms);
}

void drive(platform::App& app, const SilentService& service) {
  auto& window = *app.window("main");
  auto& tray = *app.tray(kTrayId);
  // Nobody is signed in here, so the desktop page passes on to sign-in at a moment of its own,
  // which could land between two of the steps below: once it has, the steps run on a page
  // without behaviour of its own.
  ASSERT_TRUE(probe::wait_until([&] {
    return script_value(window, "return document.readyState === 'complete' && location.pathname;") == R"("/login/")";
  }));
  probe::load_uri(window, "shell://localhost/auth/captcha/");
  ASSERT_TRUE(probe::wait_until([&] {
    return script_value(window, "return document.readyState === 'complete' && location.href;") ==
           R"("shell://localhost/auth/captcha/")";
  }));
  const std::string running = R"(return await __SHELL__.core.invoke('set_tray_state', {state: {
      timerKind: 'running', activeCustomerId: null, startedAtMs: Date.now(), accumulatedMs: 0, customers: []}});)";

  // The reminder from the ticker thread: idle with the reminder due after a minute that passes at once.
  EXPECT_EQ(script_value(window, R"(return await __SHELL__.core.invoke('set_tray_state', {state: {
      timerKind: 'idle', customers: [], accumulatedMs: 0,
      reminder: {enabled: true, systemNotifications: true, notificationPermission: 'granted',
                 afterMinutes: 1, repeatMinutes: 30}}});)"),
            "null");
  clock_skew_ms += 61'000;
  ASSERT_TRUE(probe::wait_until([&] { return service.calls() == 1; }));
  EXPECT_EQ(script_value(window, running), "null");
  EXPECT_TRUE(title_ticks(tray));
  const std::string diagnostics_script = "return await __SHELL__.core.invoke('notification_diagnostics');";
  EXPECT_EQ(json::parse(script_value(window, diagnostics_script))["lastAttemptAtMs"], nullptr)
      << "the title ticked while the reminder was still unanswered";

  // A notification from the page: its promise waits, the window and the title go on.
  ASSERT_EQ(script_value(window, "window.answer = null; __SHELL__.core.invoke('send_idle_reminder_notification', "
                                 "{body: 'Still there?'}).then((v) => { answer = ['resolved', v]; }, "
                                 "(e) => { answer = ['rejected', e]; }); return true;"),
            "true");
  ASSERT_TRUE(probe::wait_until([&] { return service.calls() == 2; }));
  EXPECT_EQ(script_value(window, "return [answer, 6 * 7];"), "[null,42]");
  EXPECT_TRUE(title_ticks(tray));
  EXPECT_EQ(script_value(window, "return answer;"), "null") << "the title ticked while the post was unanswered";

  const std::string timeout = "the notification service did not answer within 8000 ms";
  ASSERT_TRUE(probe::wait_until([&] { return script_value(window, "return answer;") != "null"; }));
  EXPECT_EQ(script_value(window, "return answer;"), json({"rejected", timeout}).dump());
  const auto diagnostics = json::parse(script_value(window, diagnostics_script));
  EXPECT_EQ(diagnostics["lastError"], timeout);
  EXPECT_EQ(diagnostics["lastSource"], "test-notification");
}

TEST(SilentNotificationService, HoldsUpNothing) {
  SilentService service;
  ASSERT_TRUE(service.owned());
  // Long enough for the title to tick twice while a notification waits.
  auto status = shell::run_shell(
      {.clock = skewed_clock,
       .configure = [](platform::ShellConfig& config) { config.notification_timeout = std::chrono::milliseconds(8000); },
       .drive = [&](platform::App& app) { drive(app, service); }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace zentimo::tray
