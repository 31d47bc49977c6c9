// Input idle from ext-idle-notify-v1 against a fake compositor on a socket of its own: what the
// source asks the compositor for, how it dates "idled", "resumed", and a compositor that goes away.
#include <gtest/gtest.h>
#include <wayland-server.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "ext-idle-notify-v1-server.h"
#include "platform/gtk/input_idle.hpp"
#include "platform/wait.hpp"

namespace zentimo::platform::gtk {
namespace {

using namespace std::chrono_literals;

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The source's idle time, or `otherwise` when it has none to tell.
std::int64_t idle_or(InputIdleSource& source, std::int64_t otherwise) {
  const auto idle = source.idle_ms();
  return idle ? *idle : otherwise;
}

// A compositor with a seat and, when asked, the idle notifier; served on the calling thread.
class FakeCompositor {
 public:
  explicit FakeCompositor(bool idle_notify) {
    socket_ = wl_display_add_socket_auto(display_);
    wl_global_create(display_, &wl_seat_interface, 1, this, [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
      wl_resource_set_implementation(wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id), nullptr,
                                     nullptr, nullptr);
    });
    if (idle_notify) wl_global_create(display_, &ext_idle_notifier_v1_interface, 1, this, bind_notifier);
  }
  ~FakeCompositor() {
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;

  const char* socket() const { return socket_; }
  void serve() {
    wl_event_loop_dispatch(wl_display_get_event_loop(display_), 5);
    wl_display_flush_clients(display_);
  }
  void send(void (*event)(wl_resource*)) {
    for (wl_resource* notification : notifications) event(notification);
    wl_display_flush_clients(display_);
  }
  void drop_clients() { wl_display_destroy_clients(display_); }

  std::vector<wl_resource*> notifications;
  std::vector<std::uint32_t> timeouts;

 private:
  static void bind_notifier(wl_client* client, void* self, std::uint32_t version, std::uint32_t id) {
    static const struct ext_idle_notifier_v1_interface requests {
      [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); },
      [](wl_client* client, wl_resource* notifier, std::uint32_t id, std::uint32_t timeout, wl_resource*) {
        auto& compositor = *static_cast<FakeCompositor*>(wl_resource_get_user_data(notifier));
        static const struct ext_idle_notification_v1_interface destroy {
          [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
        };
        wl_resource* notification = wl_resource_create(client, &ext_idle_notification_v1_interface, 1, id);
        wl_resource_set_implementation(notification, &destroy, &compositor, [](wl_resource* gone) {
          auto& list = static_cast<FakeCompositor*>(wl_resource_get_user_data(gone))->notifications;
          std::erase(list, gone);
        });
        compositor.notifications.push_back(notification);
        compositor.timeouts.push_back(timeout);
      },
    };
    wl_resource* notifier = wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(notifier, &requests, self, nullptr);
  }

  wl_display* display_ = wl_display_create();
  const char* socket_ = nullptr;
};

class WaylandInputIdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The compositor's socket goes in the runtime folder; a private one when the run has none.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
      char folder[] = "/tmp/zentimo-runtime-XXXXXX";
      ASSERT_NE(mkdtemp(folder), nullptr);
      runtime_ = folder;
      setenv("XDG_RUNTIME_DIR", folder, 1);
    }
  }
  void TearDown() override {
    unsetenv("WAYLAND_DISPLAY");
    if (!runtime_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
      std::filesystem::remove_all(runtime_);
    }
  }

  // Opened on a thread of its own while this one serves the compositor.
  static Result<std::unique_ptr<InputIdleSource>> open_served(FakeCompositor& compositor) {
    setenv("WAYLAND_DISPLAY", compositor.socket(), 1);
    auto opened = std::async(std::launch::async, open_wayland_input_idle);
    platform::wait_until([&] { return opened.wait_for(0s) == std::future_status::ready; }, 10s,
                         [&] { compositor.serve(); });
    return opened.get();
  }

  std::filesystem::path runtime_;
};

TEST_F(WaylandInputIdleTest, OnlyACompositorWithTheIdleNotifierIsASource) {
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(open_wayland_input_idle()) << "not a Wayland session";
  FakeCompositor without(false);
  const auto opened = open_served(without);
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("ext-idle-notify-v1"), std::string::npos) << opened.error();
}

TEST_F(WaylandInputIdleTest, IdledDatesTheLastInputResumedEndsItAndACompositorGoneIsAnError) {
  FakeCompositor compositor(true);
  auto opened = open_served(compositor);
  ASSERT_TRUE(opened) << opened.error();
  auto& source = **opened;
  const auto serving = [&] { compositor.serve(); };
  ASSERT_TRUE(platform::wait_until([&] { return !compositor.notifications.empty(); }, 10s, serving));
  EXPECT_EQ(compositor.timeouts, std::vector<std::uint32_t>{kWaylandIdleTimeoutMs});
  EXPECT_EQ(idle_or(source, -1), 0) << "below the timeout nothing is said";

  // "idled" comes once the seat went untouched for the timeout: the last input was that long before.
  const auto sent_at = steady_ms();
  compositor.send(ext_idle_notification_v1_send_idled);
  ASSERT_TRUE(platform::wait_until([&] { return idle_or(source, 0) > 0; }, 10s, serving));
  const auto idle = *source.idle_ms();
  EXPECT_GE(idle, kWaylandIdleTimeoutMs);
  EXPECT_LE(idle, kWaylandIdleTimeoutMs + (steady_ms() - sent_at) + 1);

  compositor.send(ext_idle_notification_v1_send_resumed);
  EXPECT_TRUE(platform::wait_until([&] { return idle_or(source, -1) == 0; }, 10s, serving));

  compositor.drop_clients();
  EXPECT_TRUE(platform::wait_until([&] { return !source.idle_ms(); }, 10s, serving));
}

TEST_F(WaylandInputIdleTest, ASourceThatGoesAwayEndsItsThreadAndItsConnection) {
  FakeCompositor compositor(true);
  auto opened = open_served(compositor);
  ASSERT_TRUE(opened) << opened.error();
  const auto serving = [&] { compositor.serve(); };
  ASSERT_TRUE(platform::wait_until([&] { return !compositor.notifications.empty(); }, 10s, serving));
  opened->reset();  // joins the source's thread, then hangs up
  EXPECT_TRUE(platform::wait_until([&] { return compositor.notifications.empty(); }, 10s, serving));
}

}  // namespace
}  // namespace zentimo::platform::gtk
