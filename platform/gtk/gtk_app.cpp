#include "platform/gtk/gtk_app.hpp"

#include <gtk/gtk.h>

#include <map>
#include <mutex>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/tray_indicator.hpp"
#include "platform/gtk/web_window.hpp"

namespace zentimo::platform {

namespace {

using gtk::MainThread;

class GtkApp final : public App {
 public:
  explicit GtkApp(ShellConfig config) : config_(std::move(config)), notifications_(main_, config_.product_name) {}

  ~GtkApp() override {
    main_.stop();
    if (loop_) g_main_loop_unref(loop_);
  }

  Result<int> run(std::function<Result<>(App&)> startup) override {
    if (!main_.is_current()) return fail("the shell must run on the thread that created it");
    g_set_prgname("zentimo");
    g_set_application_name(config_.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    gtk::register_page_scheme(config_);
    for (const auto& window : config_.windows) {
      auto created = std::make_shared<gtk::WebWindow>(main_, config_, window);
      std::lock_guard lock(mutex_);
      windows_[window.label] = std::move(created);
    }
    if (auto started = startup(*this); !started) return fail(started.error());
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
    main_.stop();
    return exit_code_.load();
  }

  // Posted, so that a quit from the start-up routine or another thread still ends the loop.
  void exit(int code) override {
    exit_code_ = code;
    (void)main_.post([this] {
      if (loop_) g_main_loop_quit(loop_);
    });
  }

  const std::string& identifier() const override { return config_.identifier; }

  std::shared_ptr<Window> window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
  }

  std::shared_ptr<TrayIcon> tray(std::string_view id) override {
    std::lock_guard lock(mutex_);
    auto found = trays_.find(id);
    return found == trays_.end() ? nullptr : found->second;
  }

  Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconConfig config) override {
    return main_.call(
        [this, config = std::move(config)]() mutable -> Result<std::shared_ptr<TrayIcon>> {
          auto id = config.id;
          auto created = gtk::TrayIndicator::create(main_, std::move(config));
          if (!created) return fail(created.error());
          std::lock_guard lock(mutex_);
          trays_[id] = *created;
          return std::shared_ptr<TrayIcon>(*created);
        },
        Result<std::shared_ptr<TrayIcon>>(fail("the event loop has ended")));
  }

  NotificationService& notifications() override { return notifications_; }
  Result<> run_on_main_thread(std::function<void()> task) override { return main_.post(std::move(task)); }
  bool on_main_thread() const override { return main_.is_current(); }

 private:
  ShellConfig config_;
  MainThread main_;
  gtk::LibnotifyService notifications_;
  GMainLoop* loop_ = nullptr;
  std::atomic<int> exit_code_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<gtk::WebWindow>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<gtk::TrayIndicator>, std::less<>> trays_;
};

}  // namespace

std::unique_ptr<App> create_gtk_app(ShellConfig config) { return std::make_unique<GtkApp>(std::move(config)); }

}  // namespace zentimo::platform
