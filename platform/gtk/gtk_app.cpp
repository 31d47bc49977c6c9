#include "platform/gtk/gtk_app.hpp"

#include <fmt/core.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <pthread.h>

#include <map>
#include <mutex>
#include <thread>

#include "platform/gtk/away_watch.hpp"
#include "platform/gtk/desktop_shortcuts.hpp"
#include "platform/gtk/input_idle.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/tray_host.hpp"
#include "platform/gtk/tray_indicator.hpp"
#include "platform/gtk/web_window.hpp"

namespace zentimo::platform {

namespace {

using gtk::MainThread;

constexpr Desktop kLinux{"Linux",
                         "linux",
                         "steady-width title guide",
                         "paplay",
                         "/usr/share/sounds/freedesktop/stereo/complete.oga",
                         "Ctrl+Q in the window, or `zentimo --quit`"};

// A thread the application owns; `done` lets the main loop serve its calls until it has ended.
struct Worker {
  std::jthread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

class GtkApp final : public App {
 public:
  explicit GtkApp(ShellConfig config)
      : config_(std::move(config)), notifications_(main_, config_.product_name, config_.notification_timeout) {}

  ~GtkApp() override {
    stop_workers();
    main_.stop();
    {
      std::lock_guard lock(mutex_);
      trays_.clear();
      windows_.clear();
    }
    if (application_) g_object_unref(application_);
  }

  Result<int> run(std::function<Result<>(App&)> startup, std::span<const std::string> arguments) override {
    if (!main_.is_current()) return fail("the shell must run on the thread that created it");
    g_set_prgname("zentimo");
    g_set_application_name(config_.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    gtk_window_set_default_icon_list(icon_list().get());
    notifications_.set_icon_path(write_icon_file());

    startup_ = std::move(startup);
    application_ = gtk_application_new(config_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_application_add_main_option(G_APPLICATION(application_), "quit", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                  "Quit the running instance", nullptr);
    g_signal_connect(application_, "handle-local-options", G_CALLBACK(on_local_options), this);
    g_signal_connect(application_, "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(application_, "activate", G_CALLBACK(on_activate_signal), this);

    std::vector<char*> argv{const_cast<char*>("zentimo")};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int status = g_application_run(G_APPLICATION(application_), static_cast<int>(argv.size() - 1), argv.data());
    stop_workers();
    main_.stop();
    tray_host_.reset();
    away_.reset();
    shortcuts_.reset();
    if (!startup_error_.empty()) return fail(startup_error_);
    return status != 0 ? status : exit_code_.load();
  }

  // Posted, so that a quit from the start-up routine or another thread still ends the loop.
  void exit(int code) override {
    exit_code_ = code;
    (void)main_.post([this] {
      if (application_) g_application_quit(G_APPLICATION(application_));
    });
  }

  const std::string& identifier() const override { return config_.identifier; }
  const Desktop& desktop() const override { return kLinux; }

  // Both on the main thread, from the start-up routine.
  void on_activate(std::function<void()> handler) override { activate_ = std::move(handler); }
  void on_tray_host(std::function<void(bool)> handler) override {
    tray_host_ = std::make_unique<gtk::TrayHostWatch>(std::move(handler));
  }

  void watch_away(AwayHandlers handlers) override { away_ = std::make_unique<gtk::AwayWatch>(std::move(handlers)); }
  Result<std::unique_ptr<InputIdleSource>> open_input_idle() override { return gtk::open_input_idle(); }

  // Both on the main thread; the desktop's way is chosen at the first bind.
  void bind_shortcuts(std::vector<GlobalShortcut> shortcuts, std::function<void(Result<BoundShortcuts>)> done) override {
    if (!shortcuts_)
      shortcuts_ = gtk::open_desktop_shortcuts([this](const std::string& id) {
        if (on_shortcut_) on_shortcut_(id);
      });
    shortcuts_->bind(std::move(shortcuts), std::move(done));
  }
  void on_shortcut(std::function<void(const std::string&)> handler) override { on_shortcut_ = std::move(handler); }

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

  Result<> spawn(std::string name, std::function<void(std::stop_token)> body) override {
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      std::jthread thread([name = std::move(name), body = std::move(body), done](std::stop_token stop) {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());  // the kernel keeps 15 bytes
        body(stop);
        *done = true;
        g_main_context_wakeup(nullptr);
      });
      std::lock_guard lock(mutex_);
      workers_.push_back({std::move(thread), std::move(done)});
    } catch (const std::system_error& error) {
      return fail(error.what());
    }
    return {};
  }

  // The main loop reaps the program when it ends.
  Result<> start_program(std::vector<std::string> argv) override {
    std::vector<char*> args;
    for (auto& argument : argv) args.push_back(argument.data());
    args.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, args.data(), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                       &pid, &error)) {
      std::string message = error ? error->message : "the program cannot be started";
      g_clear_error(&error);
      return fail(message);
    }
    g_child_watch_add(pid, [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
    return {};
  }

  // An indicator's label keeps its width steady with a guide text, the widest it will show.
  Result<std::size_t> apply_title_font(const std::string& widest_title) override {
    std::vector<std::shared_ptr<gtk::TrayIndicator>> trays;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, tray] : trays_) trays.push_back(tray);
    }
    for (const auto& tray : trays)
      if (auto set = tray->set_title_guide(widest_title); !set) return fail(set.error());
    return trays.size();
  }

 private:
  struct PixbufList {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
  };

  std::unique_ptr<GList, PixbufList> icon_list() const {
    GList* list = nullptr;
    for (const auto png : config_.icon_pngs) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
      if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
          gdk_pixbuf_loader_close(loader, nullptr))
        list = g_list_append(list, g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
      else
        gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
    }
    return std::unique_ptr<GList, PixbufList>(list);
  }

  // The notification service reads the icon from a file: the largest size, in the runtime folder.
  std::string write_icon_file() const {
    if (config_.icon_pngs.empty()) return "";
    const std::string folder = fmt::format("{}/zentimo", g_get_user_runtime_dir());
    const std::string path = fmt::format("{}/{}.png", folder, config_.identifier);
    const auto png = config_.icon_pngs.back();
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0 ||
        !g_file_set_contents(path.c_str(), png.data(), static_cast<gssize>(png.size()), nullptr))
      return "";
    return path;
  }

  // "--quit" goes to the running instance; without one there is nothing to quit. This process
  // only ever launches (it must not become the instance itself).
  static gint on_local_options(GApplication* application, GVariantDict* options, gpointer) {
    if (!g_variant_dict_contains(options, "quit")) return -1;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GVariant* owned = bus ? g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "NameHasOwner",
                                                        g_variant_new("(s)", g_application_get_application_id(application)),
                                                        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)
                          : nullptr;
    if (bus) g_object_unref(bus);
    if (!owned) {
      fmt::print(stderr, "error: {}\n", error ? error->message : "cannot reach the session bus");
      g_clear_error(&error);
      return 1;
    }
    gboolean running = FALSE;
    g_variant_get(owned, "(b)", &running);
    g_variant_unref(owned);
    if (!running) {
      fmt::print(stderr, "error: Zentimo is not running\n");
      return 1;
    }
    g_application_set_flags(application, static_cast<GApplicationFlags>(g_application_get_flags(application) |
                                                                         G_APPLICATION_IS_LAUNCHER));
    if (!g_application_register(application, nullptr, &error)) {
      fmt::print(stderr, "error: {}\n", error ? error->message : "cannot reach the running instance");
      g_clear_error(&error);
      return 1;
    }
    g_action_group_activate_action(G_ACTION_GROUP(application), "quit", nullptr);
    return 0;
  }

  // The first instance only: windows, the quit action, then the shell's start-up routine.
  static void on_startup(GApplication* application, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    g_application_hold(application);
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                       static_cast<GtkApp*>(self)->exit(0);
                     }),
                     self);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(quit));
    g_object_unref(quit);
    const char* accels[] = {"<Primary>q", nullptr};
    gtk_application_set_accels_for_action(GTK_APPLICATION(application), "app.quit", accels);

    gtk::register_page_scheme(self->config_);
    for (const auto& window : self->config_.windows) {
      auto created = std::make_shared<gtk::WebWindow>(self->main_, self->config_, window);
      gtk_window_set_application(created->gtk_window(), GTK_APPLICATION(application));
      std::lock_guard lock(self->mutex_);
      self->windows_[window.label] = std::move(created);
    }
    if (auto started = self->startup_(*self); !started) {
      self->startup_error_ = started.error();
      g_application_quit(application);
    }
  }

  // Emitted once when the first instance starts, and again for every later launch.
  static void on_activate_signal(GApplication*, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    if (!std::exchange(self->started_, true)) return;
    if (self->activate_) self->activate_();
  }

  void stop_workers() {
    std::vector<Worker> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& worker : workers) worker.thread.request_stop();
    // A worker may be waiting for the main thread: keep serving it until it has ended.
    for (auto& worker : workers)
      while (!*worker.done) g_main_context_iteration(nullptr, TRUE);
  }

  ShellConfig config_;
  MainThread main_;
  gtk::DbusNotifications notifications_;
  GtkApplication* application_ = nullptr;
  std::function<Result<>(App&)> startup_;
  std::string startup_error_;
  bool started_ = false;
  std::function<void()> activate_;
  std::unique_ptr<gtk::TrayHostWatch> tray_host_;
  std::unique_ptr<gtk::AwayWatch> away_;
  std::unique_ptr<gtk::DesktopShortcuts> shortcuts_;
  std::function<void(const std::string&)> on_shortcut_;
  std::atomic<int> exit_code_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<gtk::WebWindow>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<gtk::TrayIndicator>, std::less<>> trays_;
  std::vector<Worker> workers_;
};

}  // namespace

std::unique_ptr<App> create_gtk_app(ShellConfig config) { return std::make_unique<GtkApp>(std::move(config)); }

}  // namespace zentimo::platform
