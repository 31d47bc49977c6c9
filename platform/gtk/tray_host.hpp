#pragma once
// Follows the StatusNotifier host on the session bus: a watcher that reports a registered host
// means a panel shows the tray icon. Main thread.
#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string_view>

namespace zentimo::platform::gtk {

inline constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";

class TrayHostWatch {
 public:
  // `changed` is called once the first answer is known, then on every change.
  explicit TrayHostWatch(std::function<void(bool present)> changed);
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

 private:
  void report(bool present);
  void ask(GDBusConnection* connection, const char* owner);

  std::function<void(bool)> changed_;
  std::optional<bool> present_;
  guint watch_ = 0;
  guint subscription_ = 0;
  GDBusConnection* connection_ = nullptr;
  GCancellable* cancellable_ = g_cancellable_new();
};

}  // namespace zentimo::platform::gtk
