#include "platform/gtk/notifications.hpp"

#include <libnotify/notify.h>

namespace zentimo::platform::gtk {

LibnotifyService::~LibnotifyService() {
  if (notify_is_initted()) notify_uninit();
}

void LibnotifyService::set_app_identifier(const std::string& identifier) {
  (void)main_.call([this, identifier]() -> Result<> { identifier_ = identifier; return {}; },
                   Result<>(fail("the event loop has ended")));
}

Result<> LibnotifyService::post(const Notification& notification) {
  return main_.call([this, notification] { return post_now(notification); },
                    Result<>(fail("the event loop has ended")));
}

Result<> LibnotifyService::post_now(const Notification& notification) {
  if (!notify_is_initted() && !notify_init(app_name_.c_str())) return fail("the notification service cannot start");
  NotifyNotification* posted = notify_notification_new(notification.title.c_str(), notification.body.c_str(), nullptr);
  // The desktop entry names the application to the notification server, as the identifier does elsewhere.
  if (!identifier_.empty()) notify_notification_set_hint_string(posted, "desktop-entry", identifier_.c_str());
  if (notification.default_sound)
    notify_notification_set_hint_string(posted, "sound-name", "message-new-instant");
  if (notification.wait_for_response) notify_notification_set_timeout(posted, NOTIFY_EXPIRES_NEVER);
  GError* error = nullptr;
  const bool shown = notify_notification_show(posted, &error);
  g_object_unref(posted);
  if (shown) return {};
  std::string message = error ? error->message : "the notification was not shown";
  g_clear_error(&error);
  return fail(message);
}

}  // namespace zentimo::platform::gtk
