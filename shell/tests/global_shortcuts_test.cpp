// Global shortcuts in the real shell on a virtual display: keys set in the timer settings, then
// pressed through XTest (as a keyboard does, also with Caps Lock on) while the window is hidden,
// start and stop the timer through the tray's page event, and show the window. And the portal
// path against a small fake of the desktop portal's GlobalShortcuts on the private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_probe.hpp"
#include "platform/gtk/shortcut_portal.hpp"
#include "platform/wait.hpp"
#include "shell/assembly.hpp"
#include "shell/page_events.hpp"
#include "shell/testing/local_cloud.hpp"
#include "shell/testing/page.hpp"
#include "tray/tray_state.hpp"

// Last: the X headers' macros (None, Bool, Status) would break the C++ headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zentimo::shell {
namespace {

namespace probe = platform::gtk_probe;
using namespace shell::testing;
using nlohmann::json;

constexpr const char* kAcme = "8f14e45f-ceea-4e7a-9c3b-1f2a3b4c5d6e";

// Presses the keys in order and lets them go in reverse, as fingers do.
bool press_keys(std::initializer_list<KeySym> keys) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  for (KeySym key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

std::string timer_kind(LocalCloud& cloud) {
  auto state = cloud.timer_state();
  return state && state->is_object() ? state->value("kind", "") : "";
}

// A key press in a shortcut field, as the browser reports it.
bool press_in_field(platform::Window& window, const std::string& label, const std::string& code) {
  return script_value(window, R"(
    const label = [...document.querySelectorAll('label')].find((l) => l.innerText.trim() === )" + json(label).dump() + R"();
    const input = label && document.getElementById(label.htmlFor);
    if (!input) return false;
    input.dispatchEvent(new KeyboardEvent('keydown', { code: )" + json(code).dump() + R"(, ctrlKey: true, altKey: true, bubbles: true }));
    return true;)") == "true";
}

void drive(platform::App& app, LocalCloud& cloud) {
  auto& window = *app.window(kMainWindow);
  auto& tray = *app.tray(tray::kTrayId);
  probe::show_console(window);
  const auto signed_in = sign_in(window, cloud.account());
  ASSERT_TRUE(signed_in) << signed_in.error();

  const auto settings = open_timer_settings(window);
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_TRUE(probe::wait_until([&] { return press_in_field(window, "Start or stop the timer", "KeyT"); }));
  ASSERT_TRUE(probe::wait_until([&] { return page_says(window, "Bound to Ctrl+Alt+T"); }))
      << script_value(window, "return document.body.innerText;");
  ASSERT_TRUE(probe::wait_until([&] { return press_in_field(window, "Show the window", "KeyW"); }));
  ASSERT_TRUE(probe::wait_until([&] { return page_says(window, "Bound to Ctrl+Alt+T") && page_says(window, "Bound to Ctrl+Alt+W"); }))
      << script_value(window, "return document.body.innerText;");

  // The compact timer loads afresh and asks for the same keys: they stay bound.
  ASSERT_TRUE(probe::wait_until([&] { return click_button(window, "Open compact timer"); }));
  ASSERT_TRUE(probe::wait_until([&] { return page_at(window, "/desktop/"); }, 30000));
  // The panel shows once it has read its records; only then does it listen for the tray's actions.
  ASSERT_TRUE(probe::wait_until([&] { return !current_session(window).status.empty(); }, 30000));
  ASSERT_TRUE(window.hide());

  // Nothing ever ran: the first customer starts.
  ASSERT_TRUE(press_keys({XK_Control_L, XK_Alt_L, XK_t}));
  EXPECT_TRUE(title_ticks_with(tray, "Acme Studio")) << probe::tray_label(tray);
  EXPECT_TRUE(probe::wait_until([&] { return timer_kind(cloud) == "running"; }));
  EXPECT_FALSE(window.visible()) << "the timer starts without the window";

  // Caps Lock on: the same keys stop it.
  ASSERT_TRUE(press_keys({XK_Caps_Lock}));
  ASSERT_TRUE(press_keys({XK_Control_L, XK_Alt_L, XK_t}));
  EXPECT_TRUE(probe::wait_until([&] { return timer_kind(cloud) == "idle"; })) << timer_kind(cloud);
  EXPECT_TRUE(probe::wait_until([&] { return probe::tray_label(tray).find("Acme Studio") == std::string::npos; }))
      << probe::tray_label(tray);
  ASSERT_TRUE(press_keys({XK_Caps_Lock}));

  // Started again from the customer of the last session, then the window shown.
  ASSERT_TRUE(press_keys({XK_Control_L, XK_Alt_L, XK_t}));
  EXPECT_TRUE(probe::wait_until([&] { return timer_kind(cloud) == "running"; }));
  ASSERT_TRUE(press_keys({XK_Control_L, XK_Alt_L, XK_w}));
  EXPECT_TRUE(probe::wait_until([&] { return window.visible(); }));
  EXPECT_EQ(timer_kind(cloud), "running") << "showing the window leaves the timer";
}

TEST(GlobalShortcuts, KeysPressedOnTheDesktopStartAndStopTheTimerAndShowTheWindow) {
  LocalCloud cloud;
  ASSERT_TRUE(cloud.ok()) << cloud.log();
  auto added = cloud.add_customer(kAcme, "Acme Studio");
  ASSERT_TRUE(added) << added.error();
  auto status = run_shell({.drive = [&](platform::App& app) { drive(app, cloud); }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

// ---- the portal ----

constexpr const char* kPortalIntrospection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session"><method name="Close"/></interface>
  <interface name="org.freedesktop.portal.Request"><method name="Close"/></interface></node>)xml";

// The portal as the desktop runs it, on its own connection to the session bus: sessions, requests
// answered with a Response, and what the user confirmed in the desktop's dialog.
class FakePortal {
 public:
  FakePortal() {
    bus_ = connect();
    node_ = g_dbus_node_info_new_for_xml(kPortalIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, platform::gtk::kPortalPath, node_->interfaces[0], &vtable, this,
                                                nullptr, nullptr);
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", platform::gtk::kPortalName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    guint32 reply = 0;
    if (answer) g_variant_get(answer, "(u)", &reply);
    if (answer) g_variant_unref(answer);
    owned_ = reply == 1;
  }
  ~FakePortal() {
    // Given back before the connection goes, so the next test's portal can take the name at once.
    GVariant* released = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "ReleaseName",
                                                     g_variant_new("(s)", platform::gtk::kPortalName), nullptr,
                                                     G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (released) g_variant_unref(released);
    for (const auto& request : unanswered) g_variant_unref(request.response);
    for (guint id : requests_) g_dbus_connection_unregister_object(bus_, id);
    for (guint id : sessions_) g_dbus_connection_unregister_object(bus_, id);
    g_dbus_connection_unregister_object(bus_, object_);
    g_dbus_node_info_unref(node_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  static GDBusConnection* connect() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return bus;
  }
  bool owned() const { return owned_; }

  // What the user lets the desktop bind: id -> trigger description. Cancelled: the dialog's cancel.
  std::map<std::string, std::string> confirmed;
  bool cancelled = false;
  // What the shell asked: id -> preferred trigger, per BindShortcuts; sessions opened and closed.
  std::vector<std::map<std::string, std::string>> proposals;
  std::vector<std::string> opened;
  std::vector<std::string> closed;

  // Methods whose requests never get a Response (a desktop that never answers), kept to send late.
  std::set<std::string> silent;
  struct Unanswered {
    std::string caller;
    std::string path;
    GVariant* response;
  };
  std::vector<Unanswered> unanswered;
  std::vector<std::string> closed_requests;

  void answer_late() {
    for (const auto& request : unanswered) {
      g_dbus_connection_emit_signal(bus_, request.caller.c_str(), request.path.c_str(), "org.freedesktop.portal.Request",
                                    "Response", request.response, nullptr);
      g_variant_unref(request.response);
    }
    unanswered.clear();
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

  void activate(GDBusConnection* from, const std::string& session, const std::string& id) {
    g_dbus_connection_emit_signal(from, nullptr, platform::gtk::kPortalPath, platform::gtk::kShortcutsInterface,
                                  "Activated", g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), guint64{1},
                                                             g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                  nullptr);
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
  }
  GDBusConnection* bus() const { return bus_; }

 private:
  static std::string option(GVariant* options, const char* key) {
    const gchar* value = nullptr;
    return g_variant_lookup(options, key, "&s", &value) ? value : "";
  }
  // The request path the portal makes from the caller's name and its token, and its Response.
  void respond(GDBusMethodInvocation* invocation, const std::string& token, guint32 code, GVariant* results) {
    const std::string caller = g_dbus_method_invocation_get_sender(invocation);
    std::string sender = caller.substr(1);
    std::ranges::replace(sender, '.', '_');
    const auto path = std::string(platform::gtk::kPortalPath) + "/request/" + sender + "/" + token;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    GVariant* response = g_variant_ref_sink(g_variant_new("(u@a{sv})", code, results));
    if (silent.contains(g_dbus_method_invocation_get_method_name(invocation))) {
      static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
      requests_.push_back(
          g_dbus_connection_register_object(bus_, path.c_str(), node_->interfaces[2], &vtable, this, nullptr, nullptr));
      unanswered.push_back({caller, path, response});
      return;
    }
    g_dbus_connection_emit_signal(bus_, caller.c_str(), path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  response, nullptr);
    g_variant_unref(response);
  }
  static void on_method(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<FakePortal*>(data);
    const std::string_view name = method;
    if (name == "Close") {
      const std::string_view closing = path;
      (closing.find("/request/") != std::string_view::npos ? self.closed_requests : self.closed).emplace_back(path);
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (name == "CreateSession") {
      GVariant* options = g_variant_get_child_value(parameters, 0);
      std::string sender = g_dbus_method_invocation_get_sender(invocation) + 1;
      std::ranges::replace(sender, '.', '_');
      const auto session =
          std::string(platform::gtk::kPortalPath) + "/session/" + sender + "/" + option(options, "session_handle_token");
      static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
      self.sessions_.push_back(g_dbus_connection_register_object(self.bus_, session.c_str(), self.node_->interfaces[1],
                                                                 &vtable, &self, nullptr, nullptr));
      self.opened.push_back(session);
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
      self.respond(invocation, option(options, "handle_token"), 0, g_variant_builder_end(&results));
      return g_variant_unref(options);
    }
    // BindShortcuts
    GVariant* shortcuts = g_variant_get_child_value(parameters, 1);
    GVariant* options = g_variant_get_child_value(parameters, 3);
    std::map<std::string, std::string> proposal;
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
    for (gsize i = 0; i < g_variant_n_children(shortcuts); ++i) {
      const gchar* id = nullptr;
      GVariant* properties = nullptr;
      g_variant_get_child(shortcuts, i, "(&s@a{sv})", &id, &properties);
      proposal[id] = option(properties, "preferred_trigger");
      if (auto found = self.confirmed.find(id); found != self.confirmed.end()) {
        GVariantBuilder described;
        g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&described, "{sv}", "description", g_variant_new_string(option(properties, "description").c_str()));
        g_variant_builder_add(&described, "{sv}", "trigger_description", g_variant_new_string(found->second.c_str()));
        g_variant_builder_add(&bound, "(sa{sv})", id, &described);
      }
      g_variant_unref(properties);
    }
    self.proposals.push_back(std::move(proposal));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
    self.respond(invocation, option(options, "handle_token"), self.cancelled ? 1 : 0, g_variant_builder_end(&results));
    g_variant_unref(shortcuts);
    g_variant_unref(options);
  }
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                               gpointer) {
    return g_variant_new_uint32(1);
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0;
  std::vector<guint> sessions_;
  std::vector<guint> requests_;
  bool owned_ = false;
};

// One bind, the test's main loop serving both sides until it is answered; `answers` counts how
// often the bind's `done` ran, there and afterwards.
Result<platform::BoundShortcuts> bind(platform::gtk::ShortcutPortal& portal, std::vector<platform::GlobalShortcut> shortcuts,
                                      std::shared_ptr<int> answers = std::make_shared<int>(0)) {
  auto answer = std::make_shared<std::optional<Result<platform::BoundShortcuts>>>();
  portal.bind(std::move(shortcuts), [answer, answers](Result<platform::BoundShortcuts> bound) {
    *answer = std::move(bound);
    ++*answers;
  });
  platform::wait_until([&] { return answer->has_value(); }, std::chrono::seconds(10),
                       [] { g_main_context_iteration(nullptr, FALSE); });
  return *answer ? **answer : Result<platform::BoundShortcuts>(fail("no answer"));
}

platform::GlobalShortcut shortcut(const char* id, const char* keys) {
  return {id, "what it does", *platform::parse_shortcut_key(keys)};
}

TEST(ShortcutPortal, ProposesTheKeysAndHearsOnlyItsSessionFromThePortal) {
  std::vector<std::string> pressed;
  // Signals from one connection arrive in order: the last one sent, once heard, says the earlier
  // ones were heard or dropped. A stranger's never reach the shell (the bus filters by sender).
  const auto heard_last = [&](const std::string& id) {
    return platform::wait_until([&] { return !pressed.empty() && pressed.back() == id; }, std::chrono::seconds(5),
                                [] { g_main_context_iteration(nullptr, FALSE); });
  };
  {
    platform::gtk::ShortcutPortal none([&](const std::string& id) { pressed.push_back(id); });
    auto missing = bind(none, {shortcut("toggle-timer", "Ctrl+Alt+T")});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("the desktop portal offers no global shortcuts (")) << missing.error();
  }

  FakePortal fake;
  ASSERT_TRUE(fake.owned());
  platform::gtk::ShortcutPortal portal([&](const std::string& id) { pressed.push_back(id); });

  // The user confirms the timer's key with another one and leaves the other unbound.
  fake.confirmed = {{"toggle-timer", "Ctrl+Alt+Y"}};
  auto bound = bind(portal, {shortcut("toggle-timer", "Ctrl+Alt+T"), shortcut("show-window", "Super+Shift+F9")});
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(*bound, (platform::BoundShortcuts{"desktop portal",
                                              {{"toggle-timer", "Ctrl+Alt+Y", ""},
                                               {"show-window", "", "The desktop did not bind it"}}}));
  ASSERT_EQ(fake.proposals.size(), 1u);
  EXPECT_EQ(fake.proposals[0], (std::map<std::string, std::string>{{"toggle-timer", "CTRL+ALT+t"},
                                                                   {"show-window", "SHIFT+LOGO+F9"}}));
  ASSERT_EQ(fake.opened.size(), 1u);

  // Presses of its session from the portal count; another session's, or a stranger's, do not.
  GDBusConnection* stranger = FakePortal::connect();
  fake.activate(stranger, fake.opened[0], "show-window");
  fake.activate(fake.bus(), fake.opened[0] + "x", "show-window");
  fake.activate(fake.bus(), fake.opened[0], "toggle-timer");
  EXPECT_TRUE(heard_last("toggle-timer"));
  EXPECT_EQ(pressed, std::vector<std::string>{"toggle-timer"});

  // New keys: the old session is closed and its presses no longer count.
  fake.confirmed = {{"show-window", "Super+W"}};
  bound = bind(portal, {shortcut("show-window", "Super+W")});
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_TRUE(platform::wait_until([&] { return fake.closed.size() == 1; }, std::chrono::seconds(5),
                                   [] { g_main_context_iteration(nullptr, FALSE); }));
  EXPECT_EQ(fake.closed, std::vector<std::string>{fake.opened[0]});
  ASSERT_EQ(fake.opened.size(), 2u);
  fake.activate(fake.bus(), fake.opened[0], "toggle-timer");
  fake.activate(fake.bus(), fake.opened[1], "show-window");
  EXPECT_TRUE(heard_last("show-window"));
  EXPECT_EQ(pressed, (std::vector<std::string>{"toggle-timer", "show-window"}));

  // Cancelled in the desktop's dialog: the key says so, and stays to be tried again. And none
  // asked: the session closed, nothing bound.
  fake.cancelled = true;
  bound = bind(portal, {shortcut("toggle-timer", "Ctrl+Alt+T")});
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(*bound, (platform::BoundShortcuts{"desktop portal", {{"toggle-timer", "", "Not confirmed on the desktop"}}}));
  bound = bind(portal, {});
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(*bound, (platform::BoundShortcuts{"desktop portal", {}}));
  EXPECT_TRUE(platform::wait_until([&] { return fake.closed.size() == 3; }, std::chrono::seconds(5),
                                   [] { g_main_context_iteration(nullptr, FALSE); }));
  g_dbus_connection_close_sync(stranger, nullptr, nullptr);
  g_object_unref(stranger);
}

// A desktop that never answers a request: the bind gives up after the bound, says so for each key
// and closes the request; the next bind goes ahead, and the Response that comes late changes
// nothing. The bound stands in for the two minutes a person has; long enough that an answering
// portal is never cut off, even on a loaded machine.
TEST(ShortcutPortal, GivesUpOnARequestTheDesktopNeverAnswers) {
  FakePortal fake;
  ASSERT_TRUE(fake.owned());
  fake.confirmed = {{"toggle-timer", "Ctrl+Alt+Y"}, {"show-window", "Super+W"}};
  platform::gtk::ShortcutPortal portal([](const std::string&) {}, std::chrono::seconds(2));
  for (const auto& [method, proposals] : std::vector<std::pair<std::string, std::size_t>>{
           // No session opened, so nothing was proposed; or the keys were proposed and never confirmed.
           {"CreateSession", 1},
           {"BindShortcuts", 2}}) {
    SCOPED_TRACE(method);
    fake.proposals.clear();
    fake.closed_requests.clear();
    fake.silent = {method};
    auto answers = std::make_shared<int>(0);
    auto bound = bind(portal, {shortcut("toggle-timer", "Ctrl+Alt+T")}, answers);
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_EQ(*bound, (platform::BoundShortcuts{"desktop portal", {{"toggle-timer", "", "The desktop did not answer"}}}));
    ASSERT_EQ(fake.unanswered.size(), 1u);
    const auto given_up = fake.unanswered[0].path;
    EXPECT_TRUE(platform::wait_until([&] { return !fake.closed_requests.empty(); }, std::chrono::seconds(5),
                                     [] { g_main_context_iteration(nullptr, FALSE); }));
    EXPECT_EQ(fake.closed_requests, std::vector<std::string>{given_up});

    // The late Response goes out before the next bind's calls, so it is heard before that bind ends.
    fake.silent.clear();
    fake.answer_late();
    bound = bind(portal, {shortcut("show-window", "Super+W")});
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_EQ(*bound, (platform::BoundShortcuts{"desktop portal", {{"show-window", "Super+W", ""}}}));
    EXPECT_EQ(*answers, 1) << "the request given up on was answered again";
    EXPECT_EQ(fake.proposals.size(), proposals);
    EXPECT_EQ(fake.proposals.back(), (std::map<std::string, std::string>{{"show-window", "LOGO+w"}}));
  }
}

}  // namespace
}  // namespace zentimo::shell
