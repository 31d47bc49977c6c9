#pragma once
// A StatusNotifier watcher with a host, as a desktop panel provides one: items register with it,
// and it clicks their menu items over D-Bus (com.canonical.dbusmenu). Runs on the calling
// thread's default main context, which the test iterates while it waits.
#include <gio/gio.h>

#include <string>
#include <vector>

namespace zentimo::testing {

class FakeTrayHost {
 public:
  FakeTrayHost();  // owns org.kde.StatusNotifierWatcher once owned() answers true
  ~FakeTrayHost();  // the name goes away with it, as when a panel quits
  FakeTrayHost(const FakeTrayHost&) = delete;
  FakeTrayHost& operator=(const FakeTrayHost&) = delete;

  bool owned() const { return owned_; }
  struct Item {
    std::string service;  // the unique bus name of the item's owner
    std::string path;
  };
  const std::vector<Item>& items() const { return items_; }
  // Clicks the entry labelled `label` in the item's menu; an error text when it cannot.
  std::string click(const Item& item, const std::string& label);
  // The title the item shows beside its icon (the indicator's label).
  std::string title(const Item& item);

 private:
  std::string property(const Item& item, const char* name, std::string& error);
  static void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                               GError**, gpointer self);

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0;
  guint name_ = 0;
  bool owned_ = false;
  std::vector<Item> items_;
};

}  // namespace zentimo::testing
