#include "platform/gtk/tray_indicator.hpp"

#include <fmt/core.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <unistd.h>

namespace zentimo::platform::gtk {

namespace {

constexpr const char* kItemId = "zentimo-item-id";

// The panel reads the image from a file: one per process, in the user's runtime folder.
Result<std::string> write_icon(const std::string& id, const TrayImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    return fail("the tray image does not match its size");
  const std::string folder = fmt::format("{}/zentimo", g_get_user_runtime_dir());
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return fail(fmt::format("cannot create {}", folder));
  const std::string path = fmt::format("{}/{}-{}.png", folder, id, getpid());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                               image.height, image.width * 4, nullptr, nullptr);
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = error ? error->message : "cannot write the tray image";
    g_clear_error(&error);
    return fail(message);
  }
  return path;
}

}  // namespace

Result<std::shared_ptr<TrayIndicator>> TrayIndicator::create(MainThread& main, TrayIconConfig config) {
  auto icon = write_icon(config.id, config.image);
  if (!icon) return fail(icon.error());
  auto menu = config.menu;
  auto tray = std::make_shared<TrayIndicator>(main, std::move(config));
  tray->icon_path_ = *icon;
  app_indicator_set_icon_full(tray->indicator_, tray->icon_path_.c_str(), tray->config_.tooltip.c_str());
  if (auto installed = tray->install_menu(menu); !installed) return fail(installed.error());
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

TrayIndicator::TrayIndicator(MainThread& main, TrayIconConfig config) : main_(main), config_(std::move(config)) {
  indicator_ = app_indicator_new(config_.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator_, config_.tooltip.c_str());
}

TrayIndicator::~TrayIndicator() {
  if (menu_) g_object_unref(menu_);
  g_object_unref(indicator_);
  if (!icon_path_.empty()) g_unlink(icon_path_.c_str());
}

Result<> TrayIndicator::on_main(std::function<Result<>()> step) {
  return main_.call(std::move(step), Result<>(fail("the event loop has ended")));
}

GtkWidget* TrayIndicator::item(const MenuItem& entry) {
  GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
  gtk_widget_set_sensitive(item, entry.enabled);
  g_object_set_data_full(G_OBJECT(item), kItemId, g_strdup(entry.id.c_str()), g_free);
  g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                     auto* tray = static_cast<TrayIndicator*>(self);
                     const std::string id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
                     if (tray->config_.on_menu_click) tray->config_.on_menu_click(id);
                   }),
                   this);
  return item;
}

Result<> TrayIndicator::install_menu(const Menu& value) {
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  for (const auto& entry : value.entries) {
    GtkWidget* widget = nullptr;
    if (const auto* plain = std::get_if<MenuItem>(&entry)) {
      widget = item(*plain);
    } else if (std::holds_alternative<MenuSeparator>(entry)) {
      widget = gtk_separator_menu_item_new();
    } else {
      const auto& submenu = std::get<Submenu>(entry);
      widget = gtk_menu_item_new_with_label(submenu.label.c_str());
      gtk_widget_set_sensitive(widget, submenu.enabled);
      GtkWidget* children = gtk_menu_new();
      for (const auto& child : submenu.items) gtk_menu_shell_append(GTK_MENU_SHELL(children), item(child));
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), children);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  if (menu_) g_object_unref(menu_);
  menu_ = menu;
  config_.menu = value;
  return {};
}

Result<> TrayIndicator::set_menu(const Menu& menu) {
  return on_main([this, menu] { return install_menu(menu); });
}

Result<> TrayIndicator::set_title(const std::string& title) {
  return on_main([this, title]() -> Result<> {
    title_ = title;
    app_indicator_set_label(indicator_, title_.c_str(), guide_.c_str());
    return {};
  });
}

Result<> TrayIndicator::set_title_guide(const std::string& guide) {
  return on_main([this, guide]() -> Result<> {
    guide_ = guide;
    app_indicator_set_label(indicator_, title_.c_str(), guide_.c_str());
    return {};
  });
}

// An indicator has no tooltip of its own; panels show its title in that place.
Result<> TrayIndicator::set_tooltip(const std::string& tooltip) {
  return on_main([this, tooltip]() -> Result<> {
    config_.tooltip = tooltip;
    app_indicator_set_title(indicator_, tooltip.c_str());
    return {};
  });
}

}  // namespace zentimo::platform::gtk
