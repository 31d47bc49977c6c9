// The away watch against fake logind and screen savers on private system and session buses:
// which signals reach the handlers, and that only the services' own names are heard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/away_watch.hpp"
#include "platform/gtk/tests/fake_away_services.hpp"
#include "platform/wait.hpp"

namespace zentimo::platform::gtk {
namespace {

using namespace zentimo::testing;
using Events = std::vector<std::string>;

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kFreedesktopPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kGnomePath = "/org/gnome/ScreenSaver";

GVariant* flag(bool on) { return g_variant_new("(b)", on); }

// logind's PropertiesChanged of `interface` with one changed boolean property.
GVariant* changed(const char* interface, const char* property, bool value) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", property, g_variant_new_boolean(value));
  return g_variant_new("(sa{sv}as)", interface, &properties, nullptr);
}

class AwayWatchTest : public ::testing::Test {
 protected:
  // Both buses for the whole process: GIO makes one connection per bus type and keeps it.
  static void SetUpTestSuite() {
    system_bus_ = new PrivateBus("system");
    session_bus_ = new PrivateBus("session");
    ASSERT_FALSE(system_bus_->address().empty() || session_bus_->address().empty());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system_bus_->address().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", session_bus_->address().c_str(), 1);
    // Held here, so the buses going away at the end does not end the process.
    for (auto type : {G_BUS_TYPE_SYSTEM, G_BUS_TYPE_SESSION}) {
      GDBusConnection* bus = g_bus_get_sync(type, nullptr, nullptr);
      ASSERT_NE(bus, nullptr);
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      held_.push_back(bus);
    }
  }
  static void TearDownTestSuite() {
    for (GDBusConnection* bus : held_) g_object_unref(bus);
    held_.clear();
    delete system_bus_;
    delete session_bus_;
  }

  void SetUp() override {
    ASSERT_TRUE(logind_.owned() && freedesktop_.owned() && gnome_.owned());
    watch_ = std::make_unique<AwayWatch>(AwayHandlers{
        .sleep = [this](bool on) { events_.push_back(on ? "sleep" : "wake"); },
        .lock = [this](bool on) { events_.push_back(on ? "lock" : "unlock"); },
    });
    // The watch subscribes as its buses and logind answer, and tells no one when it is done: the
    // last subscription of each bus heard means the ones before it are in place too.
    ASSERT_TRUE(heard(system_ready())) << "the watch never heard logind's session";
    ASSERT_TRUE(heard(session_ready())) << "the watch never heard the GNOME screen saver";
    events_.clear();
  }

  void TearDown() override {
    watch_.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::function<void()> system_ready() {
    return [this] { logind_.emit(kSessionPath, kProperties, "PropertiesChanged", changed(kLoginSession, "LockedHint", false)); };
  }
  std::function<void()> session_ready() {
    return [this] { gnome_.emit(kGnomePath, "org.gnome.ScreenSaver", "ActiveChanged", flag(false)); };
  }

  // Sends until the watch hears it.
  bool heard(const std::function<void()>& send) {
    return platform::wait_until(
        [&] {
          events_.clear();
          send();
          return platform::wait_until([&] { return !events_.empty(); }, std::chrono::milliseconds(200), iterate);
        },
        std::chrono::seconds(10), [] {});
  }

  // What the handlers were told of `send`, ended by a signal that is always heard on the same bus:
  // the bus passes them on in the order sent.
  Events told(const std::function<void()>& send, const std::string& bus, std::size_t expected) {
    events_.clear();
    send();
    const auto last = bus == "system" ? "wake" : "unlock";
    if (bus == "system")
      logind_.emit(kLoginPath, kLoginManager, "PrepareForSleep", flag(false));
    else
      session_ready()();
    platform::wait_until([&] { return events_.size() > expected; }, std::chrono::seconds(10), iterate);
    if (!events_.empty() && events_.back() == last) events_.pop_back();
    return events_;
  }

  static void iterate() { g_main_context_iteration(nullptr, FALSE); }

  static PrivateBus* system_bus_;
  static PrivateBus* session_bus_;
  static std::vector<GDBusConnection*> held_;

  FakeService logind_{system_bus_->address(), kLogind};
  FakeService freedesktop_{session_bus_->address(), kFreedesktopScreenSaver};
  FakeService gnome_{session_bus_->address(), kGnomeScreenSaver};
  std::unique_ptr<AwayWatch> watch_;
  Events events_;
};

PrivateBus* AwayWatchTest::system_bus_ = nullptr;
PrivateBus* AwayWatchTest::session_bus_ = nullptr;
std::vector<GDBusConnection*> AwayWatchTest::held_;

TEST_F(AwayWatchTest, SignalsOfLogindAndTheScreenSaversReachTheHandlers) {
  const std::string other_session = "/org/freedesktop/login1/session/_32";
  struct Case {
    const char* what;
    const char* bus;
    std::function<void()> send;
    Events expected;
  };
  const Case cases[] = {
      {"a sleep announced, then the wake", "system",
       [&] {
         logind_.emit(kLoginPath, kLoginManager, "PrepareForSleep", flag(true));
         logind_.emit(kLoginPath, kLoginManager, "PrepareForSleep", flag(false));
       },
       {"sleep", "wake"}},
      {"the session's Lock and Unlock", "system",
       [&] {
         logind_.emit(kSessionPath, kLoginSession, "Lock", nullptr);
         logind_.emit(kSessionPath, kLoginSession, "Unlock", nullptr);
       },
       {"lock", "unlock"}},
      {"the session's LockedHint set and cleared", "system",
       [&] {
         logind_.emit(kSessionPath, kProperties, "PropertiesChanged", changed(kLoginSession, "LockedHint", true));
         logind_.emit(kSessionPath, kProperties, "PropertiesChanged", changed(kLoginSession, "LockedHint", false));
       },
       {"lock", "unlock"}},
      {"another property of the session", "system",
       [&] { logind_.emit(kSessionPath, kProperties, "PropertiesChanged", changed(kLoginSession, "IdleHint", true)); },
       {}},
      {"LockedHint of another interface", "system",
       [&] {
         logind_.emit(kSessionPath, kProperties, "PropertiesChanged",
                      changed("org.freedesktop.login1.User", "LockedHint", true));
       },
       {}},
      {"another session locked", "system",
       [&] {
         logind_.emit(other_session.c_str(), kLoginSession, "Lock", nullptr);
         logind_.emit(other_session.c_str(), kProperties, "PropertiesChanged", changed(kLoginSession, "LockedHint", true));
       },
       {}},
      {"the freedesktop screen saver on and off", "session",
       [&] {
         freedesktop_.emit(kFreedesktopPath, "org.freedesktop.ScreenSaver", "ActiveChanged", flag(true));
         freedesktop_.emit(kFreedesktopPath, "org.freedesktop.ScreenSaver", "ActiveChanged", flag(false));
       },
       {"lock", "unlock"}},
      {"the GNOME screen saver on", "session",
       [&] { gnome_.emit(kGnomePath, "org.gnome.ScreenSaver", "ActiveChanged", flag(true)); }, {"lock"}},
      {"ActiveChanged without its flag", "session",
       [&] {
         freedesktop_.emit(kFreedesktopPath, "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(s)", "on"));
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(told(c.send, c.bus, c.expected.size()), c.expected);
  }
}

// Anyone on a bus may send a signal that looks like logind's or a screen saver's; only the owner
// of the service's name locks the screen or puts the system to sleep.
TEST_F(AwayWatchTest, SignalsFromOtherThanTheServicesAreNotHeard) {
  FakeService system_impostor(system_bus_->address(), kLogind);
  FakeService session_impostor(session_bus_->address(), kFreedesktopScreenSaver);
  ASSERT_FALSE(system_impostor.owned() || session_impostor.owned()) << "the names are taken";
  EXPECT_EQ(told(
                [&] {
                  system_impostor.emit(kLoginPath, kLoginManager, "PrepareForSleep", flag(true));
                  system_impostor.emit(kSessionPath, kLoginSession, "Lock", nullptr);
                  system_impostor.emit(kSessionPath, kProperties, "PropertiesChanged",
                                       changed(kLoginSession, "LockedHint", true));
                },
                "system", 0),
            Events{});
  EXPECT_EQ(told(
                [&] {
                  session_impostor.emit(kFreedesktopPath, "org.freedesktop.ScreenSaver", "ActiveChanged", flag(true));
                  session_impostor.emit(kGnomePath, "org.gnome.ScreenSaver", "ActiveChanged", flag(true));
                },
                "session", 0),
            Events{});
}

}  // namespace
}  // namespace zentimo::platform::gtk
