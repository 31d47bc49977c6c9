#pragma once
// System notifications through libnotify (the desktop's notification service over D-Bus).
#include <string>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace zentimo::platform::gtk {

class LibnotifyService final : public NotificationService {
 public:
  LibnotifyService(MainThread& main, std::string app_name) : main_(main), app_name_(std::move(app_name)) {}
  ~LibnotifyService() override;
  void set_app_identifier(const std::string& identifier) override;
  Result<> post(const Notification& notification) override;

 private:
  Result<> post_now(const Notification& notification);
  MainThread& main_;
  std::string app_name_;
  std::string identifier_;
};

}  // namespace zentimo::platform::gtk
