#pragma once
// What the away watch listens to, faked for tests: private buses (dbus-daemon with a configuration
// of its own, so no real logind or desktop is reached), and small services on them or on the
// session bus that answer methods and emit signals as logind, the screen savers and Mutter do. The
// services answer on the calling thread's default main context, which the test iterates while it
// waits.
//
//   PrivateBus system("system");                          // DBUS_SYSTEM_BUS_ADDRESS for the shell
//   FakeService logind(system.address(), kLogind);        // GetSessionByPID answers kSessionPath
//   logind.emit(kLoginPath, kLoginManager, "PrepareForSleep", g_variant_new("(b)", TRUE));
#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/child_process.hpp"

namespace zentimo::testing {

inline constexpr const char* kLoginPath = "/org/freedesktop/login1";
inline constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";
inline constexpr const char* kLoginSession = "org.freedesktop.login1.Session";
inline constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

// A service: a well-known name, one object and its interface.
struct ServiceSpec {
  const char* name;
  const char* path;
  const char* introspection;  // one interface
};
extern const ServiceSpec kLogind;              // Manager.GetSessionByPID -> kSessionPath
extern const ServiceSpec kFreedesktopScreenSaver;  // GetSessionIdleTime -> idle_ms (u)
extern const ServiceSpec kGnomeScreenSaver;
extern const ServiceSpec kMutterIdleMonitor;   // GetIdletime -> idle_ms (t)

// The pointer moved, as the user does: XTest input resets the X server's idle time. False without
// a display.
bool touch_pointer();

// A bus of the given type ("system" or "session") that lets this user own any name and send
// anything.
class PrivateBus {
 public:
  explicit PrivateBus(const char* type);  // address() empty when the daemon did not start
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  std::filesystem::path folder_;
  std::optional<platform::ChildProcess> daemon_;
  std::string address_;
};

class FakeService {
 public:
  // On the bus at `address`, or the session bus when it is empty. owned() once the name is ours.
  FakeService(const std::string& address, const ServiceSpec& spec);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  bool owned() const { return owned_; }
  // Returns once the bus has passed the signal on, so what this or any other connection sends
  // next reaches a listener after it.
  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters);
  // What the idle-time methods answer.
  std::atomic<std::int64_t> idle_ms{0};

 private:
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self);
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0;
  bool owned_ = false;
};

}  // namespace zentimo::testing
