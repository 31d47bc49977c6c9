#include "platform/gtk/input_idle.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fmt/core.h>
#include <gio/gio.h>

#include <cstdlib>

namespace zentimo::platform::gtk {

namespace {

constexpr int kCallTimeoutMs = 2'000;

class X11InputIdle final : public InputIdleSource {
 public:
  explicit X11InputIdle(Display* display) : display_(display), info_(XScreenSaverAllocInfo()) {}
  ~X11InputIdle() override {
    XFree(info_);
    XCloseDisplay(display_);
  }
  X11InputIdle(const X11InputIdle&) = delete;
  X11InputIdle& operator=(const X11InputIdle&) = delete;

  std::string_view name() const override { return "X11 MIT-SCREEN-SAVER"; }
  Result<std::int64_t> idle_ms() override {
    if (!info_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_))
      return fail("the X server did not answer the idle time");
    return static_cast<std::int64_t>(info_->idle);
  }

 private:
  Display* display_;
  XScreenSaverInfo* info_;
};

// One method on the session bus that answers the idle time in milliseconds.
class DbusInputIdle final : public InputIdleSource {
 public:
  DbusInputIdle(GDBusConnection* bus, std::string_view name, const char* service, const char* path,
                const char* interface, const char* method, const char* answer_type)
      : bus_(bus), name_(name), service_(service), path_(path), interface_(interface), method_(method),
        answer_type_(answer_type) {}
  ~DbusInputIdle() override { g_object_unref(bus_); }
  DbusInputIdle(const DbusInputIdle&) = delete;
  DbusInputIdle& operator=(const DbusInputIdle&) = delete;

  std::string_view name() const override { return name_; }
  Result<std::int64_t> idle_ms() override {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus_, service_, path_, interface_, method_, nullptr,
                                                   G_VARIANT_TYPE(answer_type_), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                   kCallTimeoutMs, nullptr, &error);
    if (!answer) {
      std::string message = error ? error->message : "no answer";
      g_clear_error(&error);
      return fail(message);
    }
    std::int64_t idle = 0;
    if (g_variant_is_of_type(answer, G_VARIANT_TYPE("(t)"))) {
      guint64 value = 0;
      g_variant_get(answer, "(t)", &value);
      idle = static_cast<std::int64_t>(std::min<guint64>(value, INT64_MAX));
    } else {
      guint32 value = 0;
      g_variant_get(answer, "(u)", &value);
      idle = value;
    }
    g_variant_unref(answer);
    return idle;
  }

 private:
  GDBusConnection* bus_;
  std::string name_;
  const char* service_;
  const char* path_;
  const char* interface_;
  const char* method_;
  const char* answer_type_;
};

// Opened only when it answers once.
Result<std::unique_ptr<InputIdleSource>> open_dbus(std::string_view name, const char* service, const char* path,
                                                   const char* interface, const char* method, const char* answer_type) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string message = error ? error->message : "no session bus";
    g_clear_error(&error);
    return fail(message);
  }
  auto source = std::make_unique<DbusInputIdle>(bus, name, service, path, interface, method, answer_type);
  if (auto first = source->idle_ms(); !first) return fail(first.error());
  return std::unique_ptr<InputIdleSource>(std::move(source));
}

}  // namespace

Result<std::unique_ptr<InputIdleSource>> open_x11_input_idle() {
  if (std::getenv("WAYLAND_DISPLAY")) return fail("a Wayland session (X sees only its own clients' input)");
  Display* display = XOpenDisplay(nullptr);
  if (!display) return fail("no X display");
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) {
    XCloseDisplay(display);
    return fail("the X server has no MIT-SCREEN-SAVER extension");
  }
  return std::unique_ptr<InputIdleSource>(std::make_unique<X11InputIdle>(display));
}

Result<std::unique_ptr<InputIdleSource>> open_mutter_input_idle() {
  return open_dbus("org.gnome.Mutter.IdleMonitor", "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                   "org.gnome.Mutter.IdleMonitor", "GetIdletime", "(t)");
}

Result<std::unique_ptr<InputIdleSource>> open_screensaver_input_idle() {
  return open_dbus("org.freedesktop.ScreenSaver", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                   "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "(u)");
}

Result<std::unique_ptr<InputIdleSource>> open_input_idle() {
  std::string why;
  for (auto open : {open_x11_input_idle, open_mutter_input_idle, open_wayland_input_idle, open_screensaver_input_idle}) {
    auto opened = open();
    if (opened) return opened;
    why += (why.empty() ? "" : "; ") + opened.error();
  }
  return fail(why);
}

}  // namespace zentimo::platform::gtk
