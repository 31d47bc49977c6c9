#pragma once
// The tray icon as an Ayatana AppIndicator: the image as a PNG file the panel can read, the menu
// as a GtkMenu, the title as the indicator's label (with its guide, so the width stays steady).
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>
#include <vector>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace zentimo::platform::gtk {

class TrayIndicator final : public TrayIcon {
 public:
  // Main thread; fails when the image or the menu cannot be made.
  static Result<std::shared_ptr<TrayIndicator>> create(MainThread& main, TrayIconConfig config);
  TrayIndicator(MainThread& main, TrayIconConfig config);
  ~TrayIndicator() override;
  TrayIndicator(const TrayIndicator&) = delete;
  TrayIndicator& operator=(const TrayIndicator&) = delete;

  const std::string& id() const override { return config_.id; }
  Result<> set_menu(const Menu& menu) override;
  Result<> set_title(const std::string& title) override;
  Result<> set_tooltip(const std::string& tooltip) override;
  // The widest title expected, so the panel keeps the width steady while digits tick.
  Result<> set_title_guide(const std::string& guide);

  // For the backend's tests; main thread.
  AppIndicator* indicator() const { return indicator_; }
  GtkMenu* menu() const { return GTK_MENU(menu_); }

 private:
  Result<> install_menu(const Menu& menu);
  Result<> on_main(std::function<Result<>()> step);
  GtkWidget* item(const MenuItem& entry);

  MainThread& main_;
  TrayIconConfig config_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::string icon_path_;
  std::string title_;
  std::string guide_;
};

}  // namespace zentimo::platform::gtk
