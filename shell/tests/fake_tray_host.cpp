#include "shell/tests/fake_tray_host.hpp"

#include <fmt/core.h>

#include <optional>

namespace zentimo::testing {

namespace {

constexpr const char* kWatcher = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface></node>)";

GVariant* call(GDBusConnection* bus, const std::string& service, const std::string& path, const char* interface,
               const char* method, GVariant* parameters, std::string& error_text) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(bus, service.c_str(), path.c_str(), interface, method, parameters,
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!answer) {
    error_text = error ? error->message : "no answer";
    g_clear_error(&error);
  }
  return answer;
}

// The id of the menu entry labelled `label`, searched depth first in a (ia{sv}av) layout.
std::optional<gint32> find_entry(GVariant* layout, const std::string& label) {
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
  std::optional<gint32> found;
  const char* text = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &text) && label == text) found = id;
  for (gsize i = 0; !found && i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    found = find_entry(child, label);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
  return found;
}

}  // namespace

FakeTrayHost::FakeTrayHost() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  node_ = g_dbus_node_info_new_for_xml(kWatcher, nullptr);
  static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
  object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
  name_ = g_bus_own_name_on_connection(
      bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeTrayHost*>(self)->owned_ = true; }, nullptr,
      this, nullptr);
}

FakeTrayHost::~FakeTrayHost() {
  g_bus_unown_name(name_);
  g_dbus_connection_unregister_object(bus_, object_);
  g_dbus_node_info_unref(node_);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
}

void FakeTrayHost::on_method(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self) {
  auto* host = static_cast<FakeTrayHost*>(self);
  if (std::string_view(method) == "RegisterStatusNotifierItem") {
    const char* argument = nullptr;
    g_variant_get(parameters, "(&s)", &argument);
    // Items name either their object path (on the caller's connection) or their bus name.
    Item item = argument[0] == '/' ? Item{sender, argument} : Item{argument, "/StatusNotifierItem"};
    host->items_.push_back(item);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (item.service + item.path).c_str()), nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeTrayHost::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError**, gpointer self) {
  const std::string_view name = property;
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& item : static_cast<FakeTrayHost*>(self)->items_)
    g_variant_builder_add(&items, "s", (item.service + item.path).c_str());
  return g_variant_builder_end(&items);
}

std::string FakeTrayHost::property(const Item& item, const char* name, std::string& error) {
  GVariant* answer = call(bus_, item.service, item.path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), error);
  if (!answer) return "";
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                             g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                         ? g_variant_get_string(value, nullptr)
                         : "";
  g_variant_unref(value);
  g_variant_unref(answer);
  return text;
}

std::string FakeTrayHost::title(const Item& item) {
  std::string error;
  return property(item, "XAyatanaLabel", error);
}

std::string FakeTrayHost::click(const Item& item, const std::string& label) {
  std::string error;
  const std::string menu_path = property(item, "Menu", error);
  if (!error.empty()) return error;

  GVariant* layout = call(bus_, item.service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), error);
  if (!layout) return error;
  GVariant* root = g_variant_get_child_value(layout, 1);
  const auto id = find_entry(root, label);
  g_variant_unref(root);
  g_variant_unref(layout);
  if (!id) return fmt::format("no entry labelled {}", label);
  GVariant* clicked = call(bus_, item.service, menu_path, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0u), error);
  if (!clicked) return error;
  g_variant_unref(clicked);
  return "";
}

}  // namespace zentimo::testing
