#pragma once
// Global shortcuts through org.freedesktop.portal.GlobalShortcuts on the session bus: a session
// (CreateSession), the shortcuts proposed with their preferred triggers (BindShortcuts, which the
// desktop confirms, maybe with other keys, in its own dialog), then Activated signals for that
// session from the portal's owner only. Each bind closes the previous session and opens a new one.
#include <gio/gio.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/desktop_shortcuts.hpp"

namespace zentimo::platform::gtk {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// How long a request waits for its Response. The desktop's confirmation dialog waits for a person,
// who may read it, think or step away for a moment, so the bound is generous; it is there so that
// a portal that never answers cannot keep the settings waiting, and every change after, for ever.
inline constexpr std::chrono::milliseconds kPortalAnswerBound = std::chrono::minutes(2);
inline constexpr const char* kPortalNoAnswer = "The desktop did not answer";

class ShortcutPortal final : public DesktopShortcuts {
 public:
  explicit ShortcutPortal(ShortcutActivated activated, std::chrono::milliseconds answer_bound = kPortalAnswerBound);
  ~ShortcutPortal() override;
  ShortcutPortal(const ShortcutPortal&) = delete;
  ShortcutPortal& operator=(const ShortcutPortal&) = delete;
  void bind(std::vector<GlobalShortcut> shortcuts, std::function<void(Result<BoundShortcuts>)> done) override;

 private:
  using Done = std::function<void(Result<BoundShortcuts>)>;
  // A request's results (its a{sv}, borrowed for the call), or why there are none.
  using Results = std::function<void(Result<GVariant*>)>;
  struct Pending {
    ShortcutPortal* self;
    std::string token;
    std::string path;
    guint subscription = 0;
    guint bound = 0;  // the timeout source that gives up on the Response
    Results results;
  };
  void with_bus(std::function<void(Result<>)> next);
  void checked(std::vector<GlobalShortcut> shortcuts, Done done);
  void bind_in_session(std::vector<GlobalShortcut> shortcuts, Done done);
  void close_session();
  std::string next_token();
  // Calls a portal method that answers with a request object; its Response brings the results.
  void request(const char* method, GVariant* parameters, const std::string& token, Results results);
  void finish(std::string token, Result<GVariant*> outcome);
  void activated(GVariant* parameters);

  ShortcutActivated activated_;
  std::chrono::milliseconds answer_bound_;
  GCancellable* cancellable_ = g_cancellable_new();
  GDBusConnection* bus_ = nullptr;
  guint activated_subscription_ = 0;
  std::optional<std::string> session_;
  unsigned int tokens_ = 0;
  std::map<std::string, std::unique_ptr<Pending>> pending_;
};

}  // namespace zentimo::platform::gtk
