#include "platform/gtk/tray_host.hpp"

namespace zentimo::platform::gtk {

namespace {
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
}  // namespace

TrayHostWatch::TrayHostWatch(std::function<void(bool)> changed) : changed_(std::move(changed)) {
  watch_ = g_bus_watch_name(
      G_BUS_TYPE_SESSION, kStatusNotifierWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection* connection, const gchar*, const gchar* owner, gpointer self) {
        static_cast<TrayHostWatch*>(self)->ask(connection, owner);
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        auto* watch = static_cast<TrayHostWatch*>(self);
        if (watch->subscription_) g_dbus_connection_signal_unsubscribe(watch->connection_, watch->subscription_);
        watch->subscription_ = 0;
        watch->report(false);
      },
      this, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (subscription_) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  g_bus_unwatch_name(watch_);
  if (connection_) g_object_unref(connection_);
}

void TrayHostWatch::report(bool present) {
  if (present_ == present) return;
  present_ = present;
  changed_(present);
}

// Asks the watcher now and again whenever it says a host came or went.
void TrayHostWatch::ask(GDBusConnection* connection, const char* owner) {
  if (!connection_) connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  if (!subscription_)
    subscription_ = g_dbus_connection_signal_subscribe(
        connection, owner, kStatusNotifierWatcher, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
           GVariant*, gpointer self) {
          const std::string_view name = signal;
          if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered")
            static_cast<TrayHostWatch*>(self)->ask(connection, sender);
        },
        this, nullptr);
  g_dbus_connection_call(
      connection, owner, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kStatusNotifierWatcher, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!answer) {
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          g_clear_error(&error);
          if (!cancelled) static_cast<TrayHostWatch*>(self)->report(false);
          return;
        }
        GVariant* value = nullptr;
        g_variant_get(answer, "(v)", &value);
        const bool present = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(answer);
        static_cast<TrayHostWatch*>(self)->report(present);
      },
      this);
}

}  // namespace zentimo::platform::gtk
