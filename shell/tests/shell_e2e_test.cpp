// The real shell on a virtual display with a window manager and no tray host: embedded pages,
// bridge, tray clicks, window shapes, close, and the access rule for pages of other origins.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include <set>
#include <thread>

#include "platform/gtk/gtk_probe.hpp"
#include "shell/assembly.hpp"
#include "shell/page_events.hpp"
#include "shell/windows.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell {
namespace {

namespace probe = platform::gtk_probe;

// A page server of another origin: answers every path with `page` and remembers what was asked.
class OtherOrigin {
 public:
  OtherOrigin() : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(
        server_, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
          static_cast<OtherOrigin*>(self)->paths.insert(path);
          static constexpr std::string_view kPage =
              "<!doctype html><script>window.webkit.messageHandlers.zentimo.postMessage("
              "{command: 'open_dashboard', args: {}}); fetch('/reached');</script>";
          soup_server_message_set_status(message, 200, nullptr);
          soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, kPage.data(), kPage.size());
        },
        this, nullptr);
    GError* error = nullptr;
    soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    GSList* uris = soup_server_get_uris(server_);
    char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    origin = text;
    while (origin.ends_with('/')) origin.pop_back();
    g_free(text);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~OtherOrigin() { g_object_unref(server_); }
  std::string origin;
  std::set<std::string> paths;

 private:
  SoupServer* server_;
};

std::string script_value(platform::Window& window, const std::string& body) {
  auto value = probe::run_script(window, body);
  return value ? *value : "error: " + value.error();
}

bool page_loaded(platform::Window& window, const std::string& uri) {
  return probe::window_state(window).uri == uri &&
         script_value(window, "return document.readyState === 'complete' && location.href;") == "\"" + uri + "\"";
}

// Nobody is signed in here, so a guarded page passes on to sign-in with its own path as next.
// Waiting for that last page keeps a late redirect from racing the test's next load.
bool passed_to_sign_in(platform::Window& window, const std::string& next) {
  return page_loaded(window, "shell://localhost/login/?next=" + next);
}

// A page without behaviour of its own, where the test's listeners and frames stay put.
constexpr const char* kStaticPage = "shell://localhost/auth/captcha/";

void open_static_page(platform::Window& window) {
  probe::load_uri(window, kStaticPage);
  ASSERT_TRUE(probe::wait_until([&] { return page_loaded(window, kStaticPage); }));
}

void drive(platform::App& app, const std::vector<std::string>& invoked, OtherOrigin& other) {
  auto main = app.window("main");
  auto tray = app.tray(tray::kTrayId);
  ASSERT_TRUE(main && tray);
  auto& window = *main;

  // The desktop page comes from the embedded table, with both bridge objects.
  ASSERT_TRUE(probe::wait_until([&] { return passed_to_sign_in(window, "%2Fdesktop%2F"); }));
  open_static_page(window);
  EXPECT_EQ(script_value(window, "return [typeof __SHELL__.core.invoke, __SHELL__.core.invoke === "
                                 "__SHELL_INTERNALS__.invoke];"),
            R"(["function",true])");
  auto state = probe::window_state(window);
  EXPECT_TRUE(state.visible);
  EXPECT_FALSE(state.resizable);
  EXPECT_EQ(state.width, 420);
  EXPECT_EQ(state.height, 760);

  // Commands answer; bad arguments and unknown names reject with their plain text.
  EXPECT_EQ(script_value(window, "return await __SHELL__.core.invoke('notification_permission');"), R"("granted")");
  EXPECT_EQ(script_value(window, R"(return await __SHELL__.core.invoke('set_tray_state', {state: {
      timerKind: 'running', customers: [{id: 'c"1', name: 'Acme', isPinned: true}], activeCustomerId: 'c"1',
      startedAtMs: Date.now() - 5000, accumulatedMs: 0}});)"),
            "null");
  EXPECT_TRUE(probe::wait_until([&] { return probe::tray_label(*tray).find("Acme") != std::string::npos; }))
      << probe::tray_label(*tray);
  const char* rejected = R"(try { await __SHELL_INTERNALS__.invoke(...args); return 'resolved'; }
                            catch (error) { return [typeof error, error]; })";
  EXPECT_EQ(script_value(window, std::string("const args = ['set_tray_state', {state: {timerKind: 'idle', "
                                             "customers: [], accumulatedMs: 1.5}}];") + rejected),
            R"(["string","invalid args `state` for command `set_tray_state`: invalid type: floating point `1.5`, )"
            R"(expected a signed 64-bit integer at `accumulatedMs`"])");
  EXPECT_EQ(script_value(window, std::string("const args = ['open_settings'];") + rejected),
            R"(["string","command `open_settings` not found"])");

  // Tray clicks and the idle signal reach the page as events.
  ASSERT_EQ(script_value(window, "window.seen = []; for (const name of ['bw-tray-action', 'bw-system-idle-signal']) "
                                 "addEventListener(name, (event) => seen.push([name, event.detail])); return true;"),
            "true");
  EXPECT_TRUE(probe::click_tray_item(*tray, "pause"));
  EXPECT_TRUE(probe::click_tray_item(*tray, "customer:c\"1"));
  std::thread([&app] { dispatch_system_idle_signal(app, "heartbeat-gap", 1700000000000); }).join();
  EXPECT_TRUE(probe::wait_until([&] { return script_value(window, "return seen.length;") == "3"; }));
  // Serialised in the page: objects lose their key order on the way out of it.
  EXPECT_EQ(nlohmann::json::parse(script_value(window, "return JSON.stringify(seen);")).get<std::string>(),
            R"([["bw-tray-action",{"type":"pause"}],)"
            R"(["bw-tray-action",{"type":"select-customer","customerId":"c\"1"}],)"
            R"(["bw-system-idle-signal",{"type":"heartbeat-gap","occurredAt":1700000000000}]])");

  // The page reshapes the window: dashboard, then compact timer again.
  EXPECT_EQ(script_value(window, "return await __SHELL__.core.invoke('open_dashboard');"), "null");
  ASSERT_TRUE(probe::wait_until([&] { return passed_to_sign_in(window, "%2F"); }));
  EXPECT_TRUE(probe::window_state(window).resizable);
  EXPECT_EQ(script_value(window, "return await __SHELL__.core.invoke('open_compact_timer');"), "null");
  ASSERT_TRUE(probe::wait_until([&] { return passed_to_sign_in(window, "%2Fdesktop%2F"); }));
  auto shape = probe::window_state(window);
  EXPECT_TRUE(probe::wait_until([&] {
    shape = probe::window_state(window);
    return !shape.resizable && shape.width == 420 && shape.height == 760;
  })) << "resizable " << shape.resizable << ", maximized " << shape.maximized << ", " << shape.width << " x "
      << shape.height;

  // Leaving the maximised shape, the window asks the window manager for the compact size at once,
  // not for the maximised size it still has until the window manager answers: a window manager
  // that applied that size after the unmaximise left the window large and fixed for good.
  ASSERT_TRUE(open_dashboard(app));
  ASSERT_TRUE(probe::wait_until([&] {
    const auto state = probe::window_state(window);
    return state.maximized && state.width > 420 && passed_to_sign_in(window, "%2F");
  }));
  ASSERT_TRUE(open_compact_timer(app));
  EXPECT_EQ(probe::fixed_size(window), "420 x 760");
  EXPECT_TRUE(probe::wait_until([&] {
    shape = probe::window_state(window);
    return !shape.resizable && !shape.maximized && shape.width == 420 && shape.height == 760;
  })) << "resizable " << shape.resizable << ", maximized " << shape.maximized << ", " << shape.width << " x "
      << shape.height;
  EXPECT_EQ(probe::fixed_size(window), "420 x 760");
  ASSERT_TRUE(probe::wait_until([&] { return passed_to_sign_in(window, "%2Fdesktop%2F"); }));

  // Without a tray host closing minimises; the tray item "show" brings the same window back.
  // (Once the window manager has given the window the focus it was asked for, which would undo a
  // minimise it handled first.)
  ASSERT_TRUE(probe::wait_until([&] { return probe::window_state(window).active; }));
  probe::request_close(window);
  EXPECT_TRUE(probe::wait_until([&] { return probe::window_state(window).minimized; }));
  EXPECT_TRUE(probe::window_state(window).visible);
  EXPECT_TRUE(probe::click_tray_item(*tray, "show"));
  EXPECT_TRUE(probe::wait_until([&] { return !probe::window_state(window).minimized; }));

  // A top-level page of another origin gets no bridge objects, and its calls are refused.
  // (The desktop page may navigate on its own when it comes back from the taskbar, which cancels
  // a load begun at that moment: a second load then settles it.)
  const auto before = invoked.size();
  bool elsewhere = false;
  for (int attempt = 0; attempt < 2 && !elsewhere; ++attempt) {
    probe::load_html(window, "<!doctype html><title>elsewhere</title>", other.origin + "/elsewhere");
    elsewhere = probe::wait_until([&] { return page_loaded(window, other.origin + "/elsewhere"); }, 10000);
  }
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(script_value(window, "return [typeof window.__SHELL__, typeof window.__SHELL_INTERNALS__, await "
                                 "window.webkit.messageHandlers.zentimo.postMessage({command: "
                                 "'notification_permission', args: {}}).then(() => 'answered', (e) => e.message)];"),
            R"(["undefined","undefined","the bridge is not available to this page"])");

  // Inside the shell's page, a frame of another origin never loads; a frame of its own does.
  open_static_page(window);
  ASSERT_EQ(script_value(window, "const frame = document.createElement('iframe'); frame.src = '" + other.origin +
                                     "/frame'; document.body.append(frame); return true;"),
            "true");
  ASSERT_TRUE(probe::wait_until([&] { return other.paths.contains("/frame"); }));
  ASSERT_EQ(script_value(window, "const frame = document.createElement('iframe'); frame.srcdoc = '<script>"
                                 "window.webkit.messageHandlers.zentimo.postMessage({command: "
                                 "\"request_notification_permission\", args: {}})</' + 'script>'; "
                                 "document.body.append(frame); return true;"),
            "true");
  ASSERT_TRUE(probe::wait_until([&] { return invoked.back() == "request_notification_permission"; }));
  probe::wait_until([] { return false; }, 500);
  EXPECT_FALSE(other.paths.contains("/reached"));
  EXPECT_EQ(std::vector(invoked.begin() + static_cast<long>(before), invoked.end()),
            std::vector<std::string>{"request_notification_permission"});
  EXPECT_FALSE(probe::window_state(window).resizable) << "the other origin's frame opened the dashboard";
}

TEST(ShellEndToEnd, RunsTheRealShellOnItsEmbeddedPages) {
  std::vector<std::string> invoked;
  OtherOrigin other;
  auto status = run_shell({.observe_command = [&](std::string_view command) { invoked.emplace_back(command); },
                           .drive = [&](platform::App& app) { drive(app, invoked, other); }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace zentimo::shell
