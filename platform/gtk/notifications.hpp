#pragma once
// System notifications through the desktop's notification service (org.freedesktop.Notifications),
// called asynchronously over D-Bus: a service that does not answer never holds up the main thread.
#include <gio/gio.h>

#include <chrono>
#include <string>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace zentimo::platform::gtk {

class DbusNotifications final : public NotificationService {
 public:
  DbusNotifications(MainThread& main, std::string app_name, std::chrono::milliseconds timeout)
      : main_(main), app_name_(std::move(app_name)), timeout_(timeout) {}
  ~DbusNotifications() override;
  DbusNotifications(const DbusNotifications&) = delete;
  DbusNotifications& operator=(const DbusNotifications&) = delete;

  void set_app_identifier(const std::string& identifier) override;
  void post(const Notification& notification, std::function<void(Result<>)> done) override;
  // The application's icon as a file the service can read; main thread, before the first post.
  void set_icon_path(std::string path) { icon_path_ = std::move(path); }

 private:
  void post_now(const Notification& notification, std::function<void(Result<>)> done);

  MainThread& main_;
  std::string app_name_;
  std::chrono::milliseconds timeout_;
  std::string identifier_;
  std::string icon_path_;
  GCancellable* cancellable_ = g_cancellable_new();
};

}  // namespace zentimo::platform::gtk
