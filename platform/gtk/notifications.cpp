#include "platform/gtk/notifications.hpp"

#include <fmt/core.h>

namespace zentimo::platform::gtk {

namespace {

struct Pending {
  std::function<void(Result<>)> done;
  std::chrono::milliseconds timeout;
};

void finish(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (answer) {
    g_variant_unref(answer);
    pending->done({});
    return;
  }
  // Cancelled: the application is going away, and nobody waits for the answer any more.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_clear_error(&error);
    return;
  }
  std::string message = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
                            ? fmt::format("the notification service did not answer within {} ms",
                                          pending->timeout.count())
                            : std::string(error ? error->message : "the notification was not shown");
  g_clear_error(&error);
  pending->done(fail(message));
}

}  // namespace

DbusNotifications::~DbusNotifications() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
}

void DbusNotifications::set_app_identifier(const std::string& identifier) {
  (void)main_.post([this, identifier] { identifier_ = identifier; });
}

void DbusNotifications::post(const Notification& notification, std::function<void(Result<>)> done) {
  auto shared = std::make_shared<std::function<void(Result<>)>>(std::move(done));
  if (!main_.post([this, notification, shared] { post_now(notification, std::move(*shared)); }))
    (*shared)(fail("the event loop has ended"));
}

void DbusNotifications::post_now(const Notification& notification, std::function<void(Result<>)> done) {
  GError* error = nullptr;
  // The session bus is connected already (the application registered its name on it).
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string message = error ? error->message : "no session bus";
    g_clear_error(&error);
    done(fail(message));
    return;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The desktop entry names the application to the service, as the identifier does elsewhere.
  if (!identifier_.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(identifier_.c_str()));
  if (notification.default_sound)
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
  const gint32 expire = notification.wait_for_response ? 0 : -1;
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, icon_path_.c_str(),
                                       notification.title.c_str(), notification.body.c_str(), nullptr, &hints, expire),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout_.count()),
                         cancellable_, finish, new Pending{std::move(done), timeout_});
  g_object_unref(bus);
}

}  // namespace zentimo::platform::gtk
