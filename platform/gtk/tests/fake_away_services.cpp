#include "platform/gtk/tests/fake_away_services.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fmt/core.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/wait.hpp"

namespace zentimo::testing {

const ServiceSpec kLogind{"org.freedesktop.login1", kLoginPath, R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface></node>)"};
const ServiceSpec kFreedesktopScreenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", R"(<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="GetSessionIdleTime"><arg type="u" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface></node>)"};
const ServiceSpec kGnomeScreenSaver{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", R"(<node>
  <interface name="org.gnome.ScreenSaver">
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface></node>)"};
const ServiceSpec kMutterIdleMonitor{"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", R"(<node>
  <interface name="org.gnome.Mutter.IdleMonitor">
    <method name="GetIdletime"><arg type="t" direction="out"/></method>
  </interface></node>)"};

namespace {

constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{}</type>
  <listen>unix:path={}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

}  // namespace

bool touch_pointer() {
  static int step = 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XTestFakeMotionEvent(display, -1, 200 + (++step % 50), 200, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

PrivateBus::PrivateBus(const char* type) {
  char folder[] = "/tmp/zentimo-bus-XXXXXX";
  if (!mkdtemp(folder)) return;
  folder_ = folder;
  const auto socket = folder_ / "bus";
  std::ofstream(folder_ / "bus.conf") << fmt::format(fmt::runtime(kConfig), type, socket.string());
  // The daemon prints its address once it accepts connections; the socket file alone shows up
  // before that, and a client connecting then is refused.
  const auto log = folder_ / "daemon.log";
  auto started = platform::ChildProcess::start({"dbus-daemon", "--nofork", "--nopidfile", "--print-address",
                                                fmt::format("--config-file={}", (folder_ / "bus.conf").string())},
                                               {.output = log});
  if (!started) return;
  daemon_ = std::move(*started);
  const auto listening = [&] {
    std::ifstream printed(log);
    return std::string(std::istreambuf_iterator<char>(printed), {}).find("unix:path=") != std::string::npos;
  };
  if (platform::wait_until(listening, std::chrono::seconds(10))) address_ = "unix:path=" + socket.string();
}

PrivateBus::~PrivateBus() {
  daemon_.reset();
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

FakeService::FakeService(const std::string& address, const ServiceSpec& spec) {
  GError* error = nullptr;
  if (address.empty()) {
    gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session)
      bus_ = g_dbus_connection_new_for_address_sync(
          session,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
    g_free(session);
  } else {
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  g_clear_error(&error);
  if (!bus_) return;
  node_ = g_dbus_node_info_new_for_xml(spec.introspection, nullptr);
  static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
  object_ = g_dbus_connection_register_object(bus_, spec.path, node_->interfaces[0], &vtable, this, nullptr, nullptr);
  GVariant* answer = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", spec.name, 4u),
                                                 G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (answer) {
    guint32 reply = 0;
    g_variant_get(answer, "(u)", &reply);
    owned_ = reply == 1;  // the primary owner
    g_variant_unref(answer);
  }
}

FakeService::~FakeService() {
  if (object_) g_dbus_connection_unregister_object(bus_, object_);
  if (node_) g_dbus_node_info_unref(node_);
  if (bus_) {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
}

void FakeService::emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus_, nullptr, path, interface, signal, parameters, nullptr);
  // The bus handles one connection's messages in order: its answer comes after the signal went out.
  GVariant* answer = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                 G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (answer) g_variant_unref(answer);
}

void FakeService::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                            GDBusMethodInvocation* invocation, gpointer data) {
  auto& self = *static_cast<FakeService*>(data);
  const std::string_view name = method;
  if (name == "GetSessionByPID") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
  if (name == "GetSessionIdleTime")
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(self.idle_ms.load())));
  if (name == "GetIdletime")
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(t)", static_cast<guint64>(self.idle_ms.load())));
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

}  // namespace zentimo::testing
