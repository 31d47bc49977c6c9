// Input idle time from a Wayland compositor's ext-idle-notify-v1 (KDE, sway and other wlroots
// compositors). The protocol has no query: the compositor says "idled" once the seat went
// untouched for a timeout asked for up front, and "resumed" at the next input. So the source
// keeps its own connection and a thread that reads those events as they come, and dates the last
// input by when "idled" arrived.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ext-idle-notify-v1-client.h"
#include "platform/gtk/input_idle.hpp"

namespace zentimo::platform::gtk {

namespace {

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the registry offers.
struct Globals {
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* notifier = nullptr;
};

void on_global(void* data, wl_registry* registry, std::uint32_t id, const char* interface, std::uint32_t) {
  auto& globals = *static_cast<Globals*>(data);
  if (!globals.seat && std::strcmp(interface, wl_seat_interface.name) == 0)
    globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
  else if (!globals.notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
    globals.notifier = static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, id, &ext_idle_notifier_v1_interface, 1));
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

class WaylandInputIdle final : public InputIdleSource {
 public:
  WaylandInputIdle(wl_display* display, wl_registry* registry, Globals globals)
      : display_(display), registry_(registry), globals_(globals) {
    notification_ = ext_idle_notifier_v1_get_idle_notification(globals_.notifier, kWaylandIdleTimeoutMs, globals_.seat);
    ext_idle_notification_v1_add_listener(notification_, &kListener, this);
    wl_display_flush(display_);
    events_ = std::jthread([this] { read_events(); });
  }
  ~WaylandInputIdle() override {
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    events_.join();
    close(wake_);
    ext_idle_notification_v1_destroy(notification_);
    ext_idle_notifier_v1_destroy(globals_.notifier);
    wl_seat_destroy(globals_.seat);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }
  WaylandInputIdle(const WaylandInputIdle&) = delete;
  WaylandInputIdle& operator=(const WaylandInputIdle&) = delete;

  std::string_view name() const override { return "Wayland ext-idle-notify-v1"; }
  // Below the timeout the compositor says nothing, which reads as 0.
  Result<std::int64_t> idle_ms() override {
    if (lost_) return fail("the Wayland compositor closed the connection");
    const std::int64_t since = idle_since_;
    return since < 0 ? 0 : steady_ms() - since;
  }

 private:
  static void on_idled(void* self, ext_idle_notification_v1*) {
    static_cast<WaylandInputIdle*>(self)->idle_since_ = steady_ms() - kWaylandIdleTimeoutMs;
  }
  static void on_resumed(void* self, ext_idle_notification_v1*) { static_cast<WaylandInputIdle*>(self)->idle_since_ = -1; }
  static constexpr ext_idle_notification_v1_listener kListener{on_idled, on_resumed};

  // Until the destructor wakes it or the compositor goes away.
  void read_events() {
    for (;;) {
      while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
      wl_display_flush(display_);
      pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno == EINTR) {
        wl_display_cancel_read(display_);
        continue;
      }
      if (fds[1].revents != 0 || !(fds[0].revents & POLLIN)) {
        wl_display_cancel_read(display_);
        if (fds[1].revents == 0) lost_ = true;
        return;
      }
      if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
        lost_ = true;
        return;
      }
    }
  }

  wl_display* display_;
  wl_registry* registry_;
  Globals globals_;
  ext_idle_notification_v1* notification_ = nullptr;
  int wake_ = eventfd(0, EFD_CLOEXEC);
  std::atomic<std::int64_t> idle_since_{-1};  // steady-clock ms of the last input while idle
  std::atomic<bool> lost_{false};
  std::jthread events_;
};

}  // namespace

Result<std::unique_ptr<InputIdleSource>> open_wayland_input_idle() {
  if (!std::getenv("WAYLAND_DISPLAY")) return fail("not a Wayland session");
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return fail("no Wayland compositor answers");
  wl_registry* registry = wl_display_get_registry(display);
  Globals globals;
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  if (wl_display_roundtrip(display) < 0 || !globals.seat || !globals.notifier) {
    if (globals.seat) wl_seat_destroy(globals.seat);
    if (globals.notifier) ext_idle_notifier_v1_destroy(globals.notifier);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return fail("the Wayland compositor offers no ext-idle-notify-v1 and seat");
  }
  return std::unique_ptr<InputIdleSource>(std::make_unique<WaylandInputIdle>(display, registry, globals));
}

}  // namespace zentimo::platform::gtk
