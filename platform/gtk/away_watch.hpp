#pragma once
// Follows the desktop's away signals, main thread: logind's PrepareForSleep on the system bus, the
// session's Lock, Unlock and LockedHint, and ActiveChanged of the freedesktop and GNOME screen
// savers on the session bus. Every subscription names its sender, so only the owner of the
// service's name is heard.
#include <gio/gio.h>

#include <string>

#include "platform/platform.hpp"

namespace zentimo::platform::gtk {

class AwayWatch {
 public:
  explicit AwayWatch(AwayHandlers handlers);
  ~AwayWatch();
  AwayWatch(const AwayWatch&) = delete;
  AwayWatch& operator=(const AwayWatch&) = delete;

 private:
  void on_system_bus(GDBusConnection* bus);
  void on_session_bus(GDBusConnection* bus);
  void watch_session(const std::string& path);
  guint subscribe(GDBusConnection* bus, const char* sender, const char* interface, const char* member,
                  const char* path, const char* arg0);

  AwayHandlers handlers_;
  GCancellable* cancellable_ = g_cancellable_new();
  GDBusConnection* system_ = nullptr;
  GDBusConnection* session_ = nullptr;
  std::vector<std::pair<GDBusConnection*, guint>> subscriptions_;
};

}  // namespace zentimo::platform::gtk
