/*
 * Implements the test doubles for the window shell. FakeApp owns the windows, trays, notification
 * service, spawned threads and a queue of main-thread tasks, and the fake objects route their
 * operations through FakeApp::record. record appends a text line to the call log and consults
 * Failures, so a test can make a named operation fail and still see the attempt marked "(failed)".
 * A fake's state changes only when its recorded call succeeds. One recursive mutex guards the
 * shared state; queued tasks and held completion callbacks run after it is released.
 */
#include "platform/fake/fake_app.hpp"

#include <fmt/core.h>

namespace zentimo::platform::fake {

// Answers the message set for the operation, or nothing when the operation should succeed.
std::optional<std::string> Failures::check(const std::string& operation) const {
  auto found = failing_.find(operation);
  if (found == failing_.end()) return std::nullopt;
  return found->second;
}

// ---- window ----

FakeWindow::FakeWindow(FakeApp& app, WindowConfig config)
    : shown(config.visible), focused(config.focused), resizable(config.resizable), size(config.size),
      app_(app), config_(std::move(config)) {}

// The log line carries the window's label, while the failure key is "window." plus the operation,
// so failing "window.show" fails show on every window.
Result<> FakeWindow::record(const std::string& operation) {
  return app_.record(fmt::format("window {}: {}", config_.label, operation), "window." + operation);
}

Result<> FakeWindow::show() {
  auto result = record("show");
  // The comma expression sets both fields, and only on success: show also clears minimized, and
  // minimize keeps the window shown.
  if (result) shown = true, minimized = false;
  return result;
}
Result<> FakeWindow::hide() {
  auto result = record("hide");
  if (result) shown = false;
  return result;
}
Result<> FakeWindow::minimize() {
  auto result = record("minimize");
  if (result) shown = true, minimized = true;
  return result;
}
Result<> FakeWindow::set_focus() {
  auto result = record("set_focus");
  if (result) focused = true;
  return result;
}
Result<> FakeWindow::set_resizable(bool value) {
  // set_resizable and set_inner_size put their argument into the log line, so they call
  // app_.record directly, but with the same failure keys.
  auto result = app_.record(fmt::format("window {}: set_resizable {}", config_.label, value), "window.set_resizable");
  if (result) resizable = value;
  return result;
}
Result<> FakeWindow::maximize() {
  auto result = record("maximize");
  if (result) maximized = true;
  return result;
}
Result<> FakeWindow::unmaximize() {
  auto result = record("unmaximize");
  if (result) maximized = false;
  return result;
}
Result<> FakeWindow::set_inner_size(LogicalSize value) {
  auto result = app_.record(fmt::format("window {}: set_inner_size {}x{}", config_.label, value.width, value.height),
                            "window.set_inner_size");
  if (result) size = value;
  return result;
}
// The script text goes into the log line; scripts() later reads it back from there.
Result<> FakeWindow::eval(std::string script) {
  return app_.record(fmt::format("window {}: eval {}", config_.label, script), "window.eval");
}
void FakeWindow::on_close_requested(std::function<CloseAction()> handler) { close_handler_ = std::move(handler); }

bool FakeWindow::request_close() {
  // A handler answering prevent keeps the window shown. With no handler, or any other answer, the
  // close hides it.
  if (close_handler_ && close_handler_() == CloseAction::prevent) return false;
  shown = false;
  return true;
}

std::vector<std::string> FakeWindow::scripts() const {
  // Scans the whole app log, so the scripts come back in call order and only for this window's
  // label.
  const std::string prefix = fmt::format("window {}: eval ", config_.label);
  std::vector<std::string> out;
  for (const auto& call : app_.calls())
    if (call.starts_with(prefix)) out.push_back(call.substr(prefix.size()));
  return out;
}

// ---- tray ----

FakeTray::FakeTray(FakeApp& app, TrayIconConfig config) : app_(app), config_(std::move(config)) {}

Result<> FakeTray::set_menu(const Menu& value) {
  // Each tray setter holds the app mutex around both the log line and the field update, so a
  // reader on another thread sees them together. record takes the same recursive mutex again on
  // this thread.
  std::lock_guard lock(app_.mutex_);
  auto result = app_.record(fmt::format("tray {}: set_menu", config_.id), "tray.set_menu");
  if (result) {
    config_.menu = value;
    // Counts only successful installs after creation, not the menu given in the configuration.
    ++menu_sets_;
  }
  return result;
}
Result<> FakeTray::set_title(const std::string& value) {
  std::lock_guard lock(app_.mutex_);
  auto result = app_.record(fmt::format("tray {}: set_title {}", config_.id, value), "tray.set_title");
  if (result) {
    title_ = value;
    ++title_sets_;
  }
  return result;
}
Result<> FakeTray::set_tooltip(const std::string& value) {
  std::lock_guard lock(app_.mutex_);
  auto result = app_.record(fmt::format("tray {}: set_tooltip {}", config_.id, value), "tray.set_tooltip");
  if (result) config_.tooltip = value;
  return result;
}
// Set by apply_title_font; it is not logged as a call.
void FakeTray::set_title_guide(const std::string& value) {
  std::lock_guard lock(app_.mutex_);
  guide_ = value;
}
Menu FakeTray::menu() const {
  std::lock_guard lock(app_.mutex_);
  return config_.menu;
}
std::string FakeTray::title() const {
  std::lock_guard lock(app_.mutex_);
  return title_;
}
std::string FakeTray::tooltip() const {
  std::lock_guard lock(app_.mutex_);
  return config_.tooltip;
}
std::string FakeTray::title_guide() const {
  std::lock_guard lock(app_.mutex_);
  return guide_;
}
int FakeTray::menu_sets() const {
  std::lock_guard lock(app_.mutex_);
  return menu_sets_;
}
int FakeTray::title_sets() const {
  std::lock_guard lock(app_.mutex_);
  return title_sets_;
}

// ---- notifications ----

void FakeNotifications::set_app_identifier(const std::string& identifier) {
  std::lock_guard lock(app_.mutex_);
  identifier_ = identifier;
}
// The post is logged and stored. When hold_answers is set, its callback is queued instead of being
// called; a failed post is answered at once with the failure even while holding.
void FakeNotifications::post(const Notification& notification, std::function<void(Result<>)> done) {
  Result<> result;
  {
    std::lock_guard lock(app_.mutex_);
    result = app_.record(fmt::format("notifications: post {} | {}", notification.title, notification.body),
                         "notifications.post");
    if (result) posted_.push_back(notification);
    if (result && hold_answers) {
      held_.push_back(std::move(done));
      return;
    }
  }
  // Called after the lock is released.
  done(result);
}
bool FakeNotifications::answer(Result<> result) {
  std::function<void(Result<>)> done;
  {
    std::lock_guard lock(app_.mutex_);
    if (held_.empty()) return false;
    // The oldest held post is answered first.
    done = std::move(held_.front());
    held_.pop_front();
  }
  done(std::move(result));
  return true;
}
std::vector<Notification> FakeNotifications::posted() const {
  std::lock_guard lock(app_.mutex_);
  return posted_;
}
std::string FakeNotifications::app_identifier() const {
  std::lock_guard lock(app_.mutex_);
  return identifier_;
}

// ---- app ----

FakeApp::FakeApp(ShellConfig config) : config_(std::move(config)), notifications_(*this) {}

// Stops and joins the spawned threads first, while the rest of the app still exists.
FakeApp::~FakeApp() { stop_threads(); }

void FakeApp::stop_threads() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mutex_);
    // The threads are swapped out under the lock and joined outside it, so a stopping thread that
    // calls into the app does not block on the mutex.
    threads.swap(threads_);
  }
  threads.clear();  // each asks its thread to stop and joins it
}

// Windows from the configuration exist before startup runs, so startup can look them up by label.
// A failing startup returns its error without running the queued tasks.
Result<int> FakeApp::run(std::function<Result<>(App&)> startup, std::span<const std::string>) {
  for (const auto& window : config_.windows) add_window(window);
  if (auto started = startup(*this); !started) return fail(started.error());
  run_pending();
  return exit_code_.value_or(0);
}

void FakeApp::exit(int code) {
  std::lock_guard lock(mutex_);
  // exit is logged directly and never consults Failures, so it cannot be made to fail.
  calls_.push_back(fmt::format("app: exit {}", code));
  exit_code_ = code;
}

void FakeApp::on_activate(std::function<void()> handler) { on_activate_ = std::move(handler); }
void FakeApp::on_tray_host(std::function<void(bool)> handler) { on_tray_host_ = std::move(handler); }
void FakeApp::activate() {
  if (on_activate_) on_activate_();
}
void FakeApp::set_tray_host(bool present) {
  if (on_tray_host_) on_tray_host_(present);
}

void FakeApp::watch_away(AwayHandlers handlers) {
  (void)record("app: watch_away", "watch_away");
  away_ = std::move(handlers);
}
void FakeApp::sleep(bool sleeping) {
  if (away_.sleep) away_.sleep(sleeping);
}
void FakeApp::lock(bool locked) {
  if (away_.lock) away_.lock(locked);
}

void FakeApp::bind_shortcuts(std::vector<GlobalShortcut> shortcuts, std::function<void(Result<BoundShortcuts>)> done) {
  std::string line = "app: bind_shortcuts";
  for (const auto& shortcut : shortcuts) line += fmt::format(" {}={}", shortcut.id, shortcut_text(shortcut.key));
  // A failed record answers the callback at once with the failure, and the bind is not kept in
  // shortcut_binds.
  if (auto recorded = record(std::move(line), "bind_shortcuts"); !recorded) return done(fail(recorded.error()));
  {
    std::lock_guard lock(mutex_);
    // The bind list is kept before the answer is decided, so held binds and binds answered with
    // shortcuts_missing both appear in shortcut_binds().
    shortcut_binds_.push_back(shortcuts);
    if (hold_shortcut_binds) return held_binds_.push_back(std::move(done));
  }
  // Checked only after the hold, so a held bind gets whatever the test passes to answer_shortcuts.
  if (shortcuts_missing) return done(fail(*shortcuts_missing));
  BoundShortcuts bound{"fake key grab", {}};
  // Each binding echoes the id and key text asked for, with an empty third field.
  for (const auto& shortcut : shortcuts) bound.bindings.push_back({shortcut.id, shortcut_text(shortcut.key), ""});
  done(std::move(bound));
}

bool FakeApp::answer_shortcuts(Result<BoundShortcuts> answer) {
  std::function<void(Result<BoundShortcuts>)> done;
  {
    std::lock_guard lock(mutex_);
    if (held_binds_.empty()) return false;
    done = std::move(held_binds_.front());
    held_binds_.pop_front();
  }
  done(std::move(answer));
  return true;
}

std::vector<std::vector<GlobalShortcut>> FakeApp::shortcut_binds() const {
  std::lock_guard lock(mutex_);
  return shortcut_binds_;
}

void FakeApp::on_shortcut(std::function<void(const std::string&)> handler) { on_shortcut_ = std::move(handler); }
void FakeApp::press_shortcut(const std::string& id) {
  if (on_shortcut_) on_shortcut_(id);
}

namespace {
class FakeInputIdle final : public InputIdleSource {
 public:
  explicit FakeInputIdle(FakeApp& app) : app_(app) {}
  std::string_view name() const override { return "fake input"; }
  Result<std::int64_t> idle_ms() override {
    // Each query is counted, and the answer is whatever the test last stored in input_idle_ms.
    // Both are atomics, so the source may be polled from a spawned thread.
    ++app_.input_idle_queries;
    return app_.input_idle_ms.load();
  }

 private:
  FakeApp& app_;
};
}  // namespace

Result<std::unique_ptr<InputIdleSource>> FakeApp::open_input_idle() {
  std::lock_guard lock(mutex_);
  if (auto opened = record("app: open_input_idle", "open_input_idle"); !opened) return fail(opened.error());
  // The call is logged before the missing check, so an open that fails for lack of a source still
  // shows as a plain call.
  if (input_idle_missing) return fail(*input_idle_missing);
  return std::unique_ptr<InputIdleSource>(std::make_unique<FakeInputIdle>(*this));
}

Result<> FakeApp::spawn(std::string name, std::function<void(std::stop_token)> body) {
  std::lock_guard lock(mutex_);
  if (auto result = record(fmt::format("app: spawn {}", name), "spawn"); !result) return result;
  // The jthread starts running body at once. Destroying it in stop_threads requests stop on the
  // token body receives, then joins.
  threads_.emplace_back(std::move(body));
  return {};
}

Result<> FakeApp::start_program(std::vector<std::string> argv) {
  std::string line = "app: start_program";
  for (const auto& argument : argv) line += " " + argument;
  return record(std::move(line), "start_program");
}

Result<std::size_t> FakeApp::apply_title_font(const std::string& widest_title) {
  std::lock_guard lock(mutex_);
  if (auto result = record(fmt::format("app: apply_title_font {}", widest_title), "apply_title_font"); !result)
    return fail(result.error());
  // Every tray gets the widest title as its guide; the answer is how many trays received it.
  for (auto& [id, tray] : trays_) tray->set_title_guide(widest_title);
  return trays_.size();
}

std::shared_ptr<Window> FakeApp::window(std::string_view label) { return fake_window(label); }
std::shared_ptr<TrayIcon> FakeApp::tray(std::string_view id) { return fake_tray(id); }

std::shared_ptr<FakeWindow> FakeApp::fake_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}
std::shared_ptr<FakeTray> FakeApp::fake_tray(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto found = trays_.find(id);
  return found == trays_.end() ? nullptr : found->second;
}

// Replaces any window with the same label; it is neither logged nor able to fail.
FakeWindow& FakeApp::add_window(WindowConfig config) {
  std::lock_guard lock(mutex_);
  auto label = config.label;
  auto window = std::make_shared<FakeWindow>(*this, std::move(config));
  windows_[label] = window;
  return *window;
}

Result<std::shared_ptr<TrayIcon>> FakeApp::create_tray(TrayIconConfig config) {
  std::lock_guard lock(mutex_);
  if (auto result = record(fmt::format("app: create_tray {}", config.id), "create_tray"); !result)
    return fail(result.error());
  auto id = config.id;
  auto tray = std::make_shared<FakeTray>(*this, std::move(config));
  // An id that is already present replaces the earlier tray in the map.
  trays_[id] = tray;
  return tray;
}

Result<> FakeApp::run_on_main_thread(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  // Checks Failures directly without logging a call, so queued tasks leave no line in the log.
  if (auto failure = failures.check("run_on_main_thread")) return fail(*failure);
  pending_.push_back(std::move(task));
  return {};
}

// Each task is popped under the lock and run outside it. A task may queue further tasks, which
// this same loop runs and counts.
size_t FakeApp::run_pending() {
  size_t count = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return count;
      task = std::move(pending_.front());
      pending_.pop_front();
    }
    task();
    ++count;
  }
}

std::vector<std::string> FakeApp::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

Result<> FakeApp::record(std::string call, const std::string& operation) {
  std::lock_guard lock(mutex_);
  // The failure is looked up by the operation key. A failing call is still logged, with "
  // (failed)" appended, so tests can see the attempt.
  if (auto failure = failures.check(operation)) {
    calls_.push_back(call + " (failed)");
    return fail(*failure);
  }
  calls_.push_back(std::move(call));
  return {};
}

}  // namespace zentimo::platform::fake
