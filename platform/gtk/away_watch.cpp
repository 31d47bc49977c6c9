#include "platform/gtk/away_watch.hpp"

#include <unistd.h>

#include <cstring>

namespace zentimo::platform::gtk {

namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";
constexpr const char* kLoginSession = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// The screen savers' names, each its own interface; KDE's answers on two paths, so any path.
constexpr const char* kScreenSavers[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

// Every signal of this watch, told apart by its member.
void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* member,
               GVariant* parameters, gpointer data) {
  auto& handlers = *static_cast<AwayHandlers*>(data);
  const std::string_view name = member;
  gboolean on = FALSE;
  if (name == "PrepareForSleep" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    g_variant_get(parameters, "(b)", &on);
    if (handlers.sleep) handlers.sleep(on);
  } else if (name == "ActiveChanged" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    g_variant_get(parameters, "(b)", &on);
    if (handlers.lock) handlers.lock(on);
  } else if ((name == "Lock" || name == "Unlock") && std::strcmp(interface, kLoginSession) == 0) {
    if (handlers.lock) handlers.lock(name == "Lock");
  } else if (name == "PropertiesChanged" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    if (GVariant* hint = g_variant_lookup_value(changed, "LockedHint", G_VARIANT_TYPE_BOOLEAN)) {
      if (handlers.lock) handlers.lock(g_variant_get_boolean(hint));
      g_variant_unref(hint);
    }
    g_variant_unref(changed);
  }
}

}  // namespace

AwayWatch::AwayWatch(AwayHandlers handlers) : handlers_(std::move(handlers)) {
  g_bus_get(
      G_BUS_TYPE_SYSTEM, cancellable_,
      [](GObject*, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (bus) static_cast<AwayWatch*>(self)->on_system_bus(bus);
        g_clear_error(&error);  // no system bus: no sleep or logind lock signals
      },
      this);
  g_bus_get(
      G_BUS_TYPE_SESSION, cancellable_,
      [](GObject*, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (bus) static_cast<AwayWatch*>(self)->on_session_bus(bus);
        g_clear_error(&error);
      },
      this);
}

AwayWatch::~AwayWatch() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  for (auto [bus, id] : subscriptions_) g_dbus_connection_signal_unsubscribe(bus, id);
  if (system_) g_object_unref(system_);
  if (session_) g_object_unref(session_);
}

guint AwayWatch::subscribe(GDBusConnection* bus, const char* sender, const char* interface, const char* member,
                           const char* path, const char* arg0) {
  const guint id = g_dbus_connection_signal_subscribe(bus, sender, interface, member, path, arg0,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, &handlers_, nullptr);
  subscriptions_.emplace_back(bus, id);
  return id;
}

// Sleep from the manager; the lock from this process's own session, found by its pid.
void AwayWatch::on_system_bus(GDBusConnection* bus) {
  system_ = bus;
  subscribe(bus, kLogin, kLoginManager, "PrepareForSleep", kLoginPath, nullptr);
  g_dbus_connection_call(
      bus, kLogin, kLoginPath, kLoginManager, "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!answer) {
          // Outside a logind session (or without logind) the screen savers still tell the lock.
          g_clear_error(&error);
          return;
        }
        const gchar* path = nullptr;
        g_variant_get(answer, "(&o)", &path);
        static_cast<AwayWatch*>(self)->watch_session(path);
        g_variant_unref(answer);
      },
      this);
}

void AwayWatch::watch_session(const std::string& path) {
  subscribe(system_, kLogin, kLoginSession, "Lock", path.c_str(), nullptr);
  subscribe(system_, kLogin, kLoginSession, "Unlock", path.c_str(), nullptr);
  subscribe(system_, kLogin, kProperties, "PropertiesChanged", path.c_str(), kLoginSession);
}

void AwayWatch::on_session_bus(GDBusConnection* bus) {
  session_ = bus;
  for (const char* name : kScreenSavers) subscribe(bus, name, name, "ActiveChanged", nullptr, nullptr);
}

}  // namespace zentimo::platform::gtk
