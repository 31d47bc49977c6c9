#include "platform/gtk/shortcut_portal.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace zentimo::platform::gtk {

namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kMethod = "desktop portal";

std::string take_error(GError*& error, const char* otherwise) {
  std::string message = error ? error->message : otherwise;
  g_clear_error(&error);
  return message;
}

bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// A text or object path value of a results record; empty when absent.
std::string lookup_text(GVariant* record, const char* key) {
  GVariant* value = g_variant_lookup_value(record, key, nullptr);
  if (!value) return "";
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                         ? g_variant_get_string(value, nullptr)
                         : "";
  g_variant_unref(value);
  return text;
}

// The portal is there but bound none of them this time: each says why, and the settings keep
// their fields, so the user can try again.
BoundShortcuts unbound(const std::vector<GlobalShortcut>& shortcuts, const std::string& why) {
  BoundShortcuts answer{kMethod, {}};
  for (const auto& shortcut : shortcuts) answer.bindings.push_back({shortcut.id, "", why});
  return answer;
}

}  // namespace

ShortcutPortal::ShortcutPortal(ShortcutActivated activated, std::chrono::milliseconds answer_bound)
    : activated_(std::move(activated)), answer_bound_(answer_bound) {}

ShortcutPortal::~ShortcutPortal() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (bus_) {
    close_session();
    for (const auto& [token, pending] : pending_) {
      g_dbus_connection_signal_unsubscribe(bus_, pending->subscription);
      if (pending->bound) g_source_remove(pending->bound);
    }
    if (activated_subscription_) g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
    g_object_unref(bus_);
  }
}

void ShortcutPortal::with_bus(std::function<void(Result<>)> next) {
  if (bus_) return next({});
  struct Call {
    ShortcutPortal* self;
    std::function<void(Result<>)> next;
  };
  g_bus_get(
      G_BUS_TYPE_SESSION, cancellable_,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (cancelled(error)) return g_clear_error(&error);
        if (!bus) return call->next(fail(take_error(error, "no session bus")));
        auto& self = *call->self;
        if (self.bus_) {
          g_object_unref(bus);  // two binds met on the way here
        } else {
          self.bus_ = bus;
          self.activated_subscription_ = g_dbus_connection_signal_subscribe(
              bus, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
              [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer self) { static_cast<ShortcutPortal*>(self)->activated(parameters); },
              &self, nullptr);
        }
        call->next({});
      },
      new Call{this, std::move(next)});
}

void ShortcutPortal::bind(std::vector<GlobalShortcut> shortcuts, Done done) {
  with_bus([this, shortcuts = std::move(shortcuts), done = std::move(done)](Result<> connected) mutable {
    if (!connected) return done(fail(fmt::format("no session bus ({})", connected.error())));
    checked(std::move(shortcuts), std::move(done));
  });
}

// The portal's version property says it offers the interface at all.
void ShortcutPortal::checked(std::vector<GlobalShortcut> shortcuts, Done done) {
  struct Call {
    ShortcutPortal* self;
    std::vector<GlobalShortcut> shortcuts;
    Done done;
  };
  g_dbus_connection_call(
      bus_, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
      cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* version = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (cancelled(error)) return g_clear_error(&error);
        if (!version)
          return call->done(fail(fmt::format("the desktop portal offers no global shortcuts ({})",
                                             take_error(error, "no answer"))));
        g_variant_unref(version);
        auto& self = *call->self;
        self.close_session();
        if (call->shortcuts.empty()) return call->done(BoundShortcuts{kMethod, {}});
        self.bind_in_session(std::move(call->shortcuts), std::move(call->done));
      },
      new Call{this, std::move(shortcuts), std::move(done)});
}

void ShortcutPortal::bind_in_session(std::vector<GlobalShortcut> shortcuts, Done done) {
  const auto token = next_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
  request("CreateSession", g_variant_new("(a{sv})", &options), token,
          [this, shortcuts = std::move(shortcuts), done = std::move(done)](Result<GVariant*> created) mutable {
            if (!created) return done(unbound(shortcuts, created.error()));
            const auto session = lookup_text(*created, "session_handle");
            if (session.empty()) return done(unbound(shortcuts, "the desktop portal opened no session"));
            session_ = session;

            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
            for (const auto& shortcut : shortcuts) {
              GVariantBuilder properties;
              g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
              g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
              g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                    g_variant_new_string(portal_trigger(shortcut.key).c_str()));
              g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &properties);
            }
            const auto token = next_token();
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
            request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &list, "", &options), token,
                    [shortcuts = std::move(shortcuts), done = std::move(done)](Result<GVariant*> bound) {
                      if (!bound) return done(unbound(shortcuts, bound.error()));
                      BoundShortcuts answer{kMethod, {}};
                      GVariant* taken = g_variant_lookup_value(*bound, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
                      for (const auto& shortcut : shortcuts) {
                        ShortcutBinding binding{shortcut.id, "", "The desktop did not bind it"};
                        for (gsize i = 0; taken && i < g_variant_n_children(taken); ++i) {
                          const gchar* id = nullptr;
                          GVariant* properties = nullptr;
                          g_variant_get_child(taken, i, "(&s@a{sv})", &id, &properties);
                          if (shortcut.id == id) {
                            binding.bound = lookup_text(properties, "trigger_description");
                            // Bound without a key the desktop can name: the user sets it there.
                            if (binding.bound.empty()) binding.bound = "set in the desktop's settings";
                            binding.error.clear();
                          }
                          g_variant_unref(properties);
                        }
                        answer.bindings.push_back(std::move(binding));
                      }
                      if (taken) g_variant_unref(taken);
                      done(std::move(answer));
                    });
          });
}

void ShortcutPortal::close_session() {
  if (!session_) return;
  g_dbus_connection_call(bus_, kPortalName, session_->c_str(), kSessionInterface, "Close", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  session_.reset();
}

std::string ShortcutPortal::next_token() { return fmt::format("zentimo{}", ++tokens_); }

// The request's object path is known before the call (the portal builds it from the caller's name
// and the token), so the Response cannot slip past.
void ShortcutPortal::request(const char* method, GVariant* parameters, const std::string& token, Results results) {
  std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the leading ':'
  std::ranges::replace(sender, '.', '_');
  auto pending = std::make_unique<Pending>(
      Pending{this, token, fmt::format("{}/request/{}/{}", kPortalPath, sender, token), 0, 0, std::move(results)});
  const auto& path = pending->path;
  pending->subscription = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
        auto& pending = *static_cast<Pending*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
          return pending.self->finish(std::string(pending.token), fail("the desktop portal answered in another form"));
        guint32 code = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &code, &results);
        const auto token = pending.token;
        auto* self = pending.self;
        if (code == 0) self->finish(token, results);
        else self->finish(token, fail(code == 1 ? "Not confirmed on the desktop" : "The desktop refused the shortcuts"));
        g_variant_unref(results);
      },
      pending.get(), nullptr);
  pending->bound = g_timeout_add(
      static_cast<guint>(answer_bound_.count()),
      [](gpointer data) -> gboolean {
        auto& pending = *static_cast<Pending*>(data);
        pending.bound = 0;  // this source ends as it returns
        auto* self = pending.self;
        // Closed, so the desktop takes its dialog down and an answer given later binds nothing.
        g_dbus_connection_call(self->bus_, kPortalName, pending.path.c_str(), kRequestInterface, "Close", nullptr,
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        self->finish(std::string(pending.token), fail(kPortalNoAnswer));
        return G_SOURCE_REMOVE;
      },
      pending.get());
  pending_[token] = std::move(pending);
  // The call's own answer may come after the request has ended (answered, or given up on), so it
  // names the request by token rather than holding on to it.
  struct Call {
    ShortcutPortal* self;
    std::string token;
  };
  g_dbus_connection_call(
      bus_, kPortalName, kPortalPath, kShortcutsInterface, method, parameters, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* handle = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (cancelled(error)) return g_clear_error(&error);
        if (handle) return g_variant_unref(handle);  // the Response brings the outcome
        call->self->finish(call->token, fail(take_error(error, "the desktop portal did not answer")));
      },
      new Call{this, token});
}

void ShortcutPortal::finish(std::string token, Result<GVariant*> outcome) {
  auto found = pending_.find(token);
  if (found == pending_.end()) return;  // answered already
  auto pending = std::move(found->second);
  pending_.erase(found);
  g_dbus_connection_signal_unsubscribe(bus_, pending->subscription);
  if (pending->bound) g_source_remove(pending->bound);
  pending->results(std::move(outcome));
}

void ShortcutPortal::activated(GVariant* parameters) {
  if (!session_ || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
  if (*session_ == session) activated_(id);
}

}  // namespace zentimo::platform::gtk
