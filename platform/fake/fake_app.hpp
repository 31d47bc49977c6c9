#pragma once
// An in-memory window shell that records every call. Tests click menu items, fail operations on
// demand and read back titles, menus and evaluated scripts. Single-threaded: run_on_main_thread
// queues tasks that the test runs with run_pending(); calls from other threads are recorded under
// a lock so threaded tests can use it too.
#include <atomic>
#include <deque>
#include <map>
#include <thread>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace zentimo::platform::fake {

class FakeApp;

// Operation names that can be made to fail, e.g. "window.maximize", "tray.set_menu",
// "tray.set_title", "create_tray", "notifications.post", "run_on_main_thread", "spawn", "bind_shortcuts",
// "start_program", "apply_title_font".
class Failures {
 public:
  void fail(const std::string& operation, std::string message) { failing_[operation] = std::move(message); }
  void clear(const std::string& operation) { failing_.erase(operation); }
  std::optional<std::string> check(const std::string& operation) const;

 private:
  std::map<std::string, std::string> failing_;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(FakeApp& app, WindowConfig config);
  const std::string& label() const override { return config_.label; }
  Result<> show() override;
  Result<> hide() override;
  Result<> set_focus() override;
  Result<> set_resizable(bool resizable) override;
  Result<> maximize() override;
  Result<> unmaximize() override;
  Result<> minimize() override;
  bool visible() override { return shown; }
  Result<> set_inner_size(LogicalSize size) override;
  Result<> eval(std::string script) override;
  void on_close_requested(std::function<CloseAction()> handler) override;

  // Test side: a close click answers true when the window closed (nobody prevented it).
  bool request_close();
  bool shown = true;
  bool focused = false;
  bool resizable = true;
  bool maximized = false;
  bool minimized = false;
  LogicalSize size;
  std::vector<std::string> scripts() const;

 private:
  Result<> record(const std::string& operation);
  FakeApp& app_;
  WindowConfig config_;
  std::function<CloseAction()> close_handler_;
};

class FakeTray final : public TrayIcon {
 public:
  FakeTray(FakeApp& app, TrayIconConfig config);
  const std::string& id() const override { return config_.id; }
  Result<> set_menu(const Menu& menu) override;
  Result<> set_title(const std::string& title) override;
  Result<> set_tooltip(const std::string& tooltip) override;
  void set_title_guide(const std::string& guide);

  void click(const std::string& item_id) { config_.on_menu_click(item_id); }
  Menu menu() const;
  std::string title() const;
  std::string tooltip() const;
  std::string title_guide() const;
  int menu_sets() const;   // how many times a menu was installed after creation
  int title_sets() const;

 private:
  FakeApp& app_;
  TrayIconConfig config_;
  std::string title_;
  std::string guide_;
  int menu_sets_ = 0;
  int title_sets_ = 0;
};

// Answers each post at once, unless told to hold the answers; held ones are given with answer().
class FakeNotifications final : public NotificationService {
 public:
  explicit FakeNotifications(FakeApp& app) : app_(app) {}
  void set_app_identifier(const std::string& identifier) override;
  void post(const Notification& notification, std::function<void(Result<>)> done) override;
  std::vector<Notification> posted() const;
  std::string app_identifier() const;
  bool hold_answers = false;
  // Answers the oldest held post; false when none is held.
  bool answer(Result<> result);

 private:
  FakeApp& app_;
  std::vector<Notification> posted_;
  std::deque<std::function<void(Result<>)>> held_;
  std::string identifier_;
};

class FakeApp final : public App {
 public:
  explicit FakeApp(ShellConfig config = {});
  ~FakeApp() override;  // stops and joins the spawned threads
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  using App::run;
  // Creates windows, runs startup and the queued tasks, returns the exit code (0 unless exit() was called).
  Result<int> run(std::function<Result<>(App&)> startup, std::span<const std::string> arguments) override;
  void exit(int code) override;
  const std::string& identifier() const override { return config_.identifier; }
  const Desktop& desktop() const override { return fake_desktop; }
  void on_activate(std::function<void()> handler) override;
  void on_tray_host(std::function<void(bool present)> handler) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  std::shared_ptr<TrayIcon> tray(std::string_view id) override;
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconConfig config) override;
  NotificationService& notifications() override { return notifications_; }
  Result<> run_on_main_thread(std::function<void()> task) override;
  bool on_main_thread() const override { return true; }
  Result<> spawn(std::string name, std::function<void(std::stop_token stop)> body) override;
  Result<> start_program(std::vector<std::string> argv) override;
  Result<std::size_t> apply_title_font(const std::string& widest_title) override;
  void watch_away(AwayHandlers handlers) override;
  Result<std::unique_ptr<InputIdleSource>> open_input_idle() override;
  void bind_shortcuts(std::vector<GlobalShortcut> shortcuts, std::function<void(Result<BoundShortcuts>)> done) override;
  void on_shortcut(std::function<void(const std::string& id)> handler) override;

  // Test side.
  Desktop fake_desktop{"Testland", "testland", "steady test font", "test-player", "/sounds/reminder.oga", "the quit key"};
  void activate();                   // as a second launch does
  void set_tray_host(bool present);  // as the desktop reports it
  void sleep(bool sleeping);         // as the desktop reports it, on the calling thread
  void lock(bool locked);
  // The input-idle source: its answer, how often it was asked, and why it is missing (set it to
  // make open_input_idle fail).
  std::atomic<std::int64_t> input_idle_ms{0};
  std::atomic<int> input_idle_queries{0};
  std::optional<std::string> input_idle_missing;
  // Global shortcuts: each bind is answered at once (every key bound as asked, or with
  // shortcuts_missing as the error), unless told to hold the answers; held ones are given with
  // answer_shortcuts(). press_shortcut() is a press on the desktop.
  std::optional<std::string> shortcuts_missing;
  bool hold_shortcut_binds = false;
  bool answer_shortcuts(Result<BoundShortcuts> answer);  // false when none is held
  std::vector<std::vector<GlobalShortcut>> shortcut_binds() const;  // every bind asked for, in order
  void press_shortcut(const std::string& id);
  void stop_threads();               // asks the spawned threads to stop and joins them
  FakeWindow& add_window(WindowConfig config);  // as if created from the configuration
  std::shared_ptr<FakeWindow> fake_window(std::string_view label);
  std::shared_ptr<FakeTray> fake_tray(std::string_view id);
  FakeNotifications& fake_notifications() { return notifications_; }
  size_t run_pending();                        // runs queued main-thread tasks; answers how many
  std::vector<std::string> calls() const;      // "window main: maximize", "tray main-tray: set_title ⏸ 00:00:01", …
  std::optional<int> exit_code() const;
  const ShellConfig& config() const { return config_; }
  Failures failures;

  // Used by the fake objects.
  Result<> record(std::string call, const std::string& operation);

 private:
  ShellConfig config_;
  mutable std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<FakeTray>, std::less<>> trays_;
  FakeNotifications notifications_;
  std::deque<std::function<void()>> pending_;
  std::vector<std::string> calls_;
  std::optional<int> exit_code_;
  std::function<void()> on_activate_;
  std::function<void(bool)> on_tray_host_;
  AwayHandlers away_;
  std::vector<std::vector<GlobalShortcut>> shortcut_binds_;
  std::deque<std::function<void(Result<BoundShortcuts>)>> held_binds_;
  std::function<void(const std::string&)> on_shortcut_;
  std::vector<std::jthread> threads_;
  friend class FakeWindow;
  friend class FakeTray;
  friend class FakeNotifications;
};

}  // namespace zentimo::platform::fake
