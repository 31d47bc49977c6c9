#pragma once
// The window shell: everything the shell needs from the desktop, behind one interface.
// Backends: gtk/ (GTK 3, WebKitGTK 4.1, Ayatana AppIndicator, libnotify) and fake/ (tests).
// Nothing above this folder may depend on a backend's toolkit.
//
// Threads: the event loop, handlers and bridge commands run on the main thread. Every method of
// App, Window and TrayIcon may be called from any thread: off the main thread the backend runs
// the call on the main thread and waits for its result, except Window::eval, which never waits.
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/result.hpp"
#include "platform/shortcut_key.hpp"

namespace zentimo::platform {

// ---- menus are plain values; a click reports the item id ----
struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  bool operator==(const MenuItem&) const = default;
};
struct MenuSeparator {
  bool operator==(const MenuSeparator&) const = default;
};
struct Submenu {
  std::string label;
  bool enabled = true;
  std::vector<MenuItem> items;
  bool operator==(const Submenu&) const = default;
};
using MenuEntry = std::variant<MenuItem, MenuSeparator, Submenu>;
struct Menu {
  std::vector<MenuEntry> entries;
  bool operator==(const Menu&) const = default;
};

// ---- tray icon ----
struct TrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, not premultiplied
};

struct TrayIconConfig {
  std::string id;
  std::string tooltip;
  TrayImage image;
  Menu menu;
  std::function<void(const std::string& item_id)> on_menu_click;  // main thread
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual Result<> set_menu(const Menu& menu) = 0;
  virtual Result<> set_title(const std::string& title) = 0;  // empty: no title, image only
  virtual Result<> set_tooltip(const std::string& tooltip) = 0;
};

// ---- windows ----
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct WindowConfig {
  std::string label;
  std::string url;  // first page, e.g. shell://localhost/desktop/
  std::string title;
  LogicalSize size;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
};

enum class CloseAction { close, prevent };

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Result<> show() = 0;  // visible and in front
  virtual Result<> hide() = 0;
  virtual Result<> set_focus() = 0;
  virtual Result<> set_resizable(bool resizable) = 0;
  virtual Result<> maximize() = 0;
  virtual Result<> unmaximize() = 0;
  // To the taskbar; a hidden window comes back minimised.
  virtual Result<> minimize() = 0;
  virtual bool visible() = 0;
  virtual Result<> set_inner_size(LogicalSize size) = 0;
  // Queues a script for the window's page; fire and forget, in order per calling thread.
  virtual Result<> eval(std::string script) = 0;
  // Called on the main thread when the user asks to close the window.
  virtual void on_close_requested(std::function<CloseAction()> handler) = 0;
};

// ---- notifications ----
struct Notification {
  std::string title;
  std::string body;
  bool default_sound = true;
  bool wait_for_response = false;
};

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  virtual void set_app_identifier(const std::string& identifier) = 0;
  // Any thread; never waits for the service. `done` runs once, on the main thread, with the
  // service's answer, or with an error when it does not answer in time.
  virtual void post(const Notification& notification, std::function<void(Result<>)> done) = 0;
};

// ---- away from the computer ----
// What the desktop says about the user being away. Each handler runs on the main thread; a desktop
// that offers none of these signals simply never calls them.
struct AwayHandlers {
  std::function<void(bool sleeping)> sleep;  // the system is about to sleep (true), or woke or did not sleep (false)
  std::function<void(bool locked)> lock;     // the session's screen locked (true) or unlocked (false)
};

// How long keyboard and pointer have gone untouched, from one of the desktop's sources.
class InputIdleSource {
 public:
  virtual ~InputIdleSource() = default;
  virtual std::string_view name() const = 0;  // in log lines, e.g. "X11 MIT-SCREEN-SAVER"
  // A round trip to the desktop: never on the main thread.
  virtual Result<std::int64_t> idle_ms() = 0;
};

// ---- global shortcuts ----
struct GlobalShortcut {
  std::string id;           // what a press reports, e.g. "toggle-timer"
  std::string description;  // the desktop may show it beside the key
  ShortcutKey key;          // the key asked for; a desktop that confirms keys itself may bind another
  bool operator==(const GlobalShortcut&) const = default;
};

// One shortcut as the desktop took it: the key it bound in the desktop's own words, or why not.
struct ShortcutBinding {
  std::string id;
  std::string bound;  // empty when not bound
  std::string error;  // empty when bound
  bool operator==(const ShortcutBinding&) const = default;
};

struct BoundShortcuts {
  std::string method;  // how the desktop binds them, e.g. "X11 key grab"
  std::vector<ShortcutBinding> bindings;
  bool operator==(const BoundShortcuts&) const = default;
};

// ---- pages and the bridge ----
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string_view body;            // valid while `keep` lives; static data when `keep` is empty
  std::shared_ptr<const void> keep;
};
// Answers a request of the shell's URL scheme; `path` is the URL's raw path (still percent-encoded).
using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

// A bridge call from a page: the command name and its argument record as JSON text. The handler
// answers through `reply`, once, on the main thread, now or later: JSON text, or an error text
// that the page's promise rejects with.
using Reply = std::function<void(Result<std::string>)>;
using CommandHandler = std::function<void(std::string_view command, std::string_view args_json, Reply reply)>;

struct ShellConfig {
  std::string product_name;
  std::string identifier;  // also the desktop's name for the application: one instance per identifier
  std::vector<std::string_view> icon_pngs;  // the application's icon, one PNG per size
  std::vector<WindowConfig> windows;  // created before the start-up routine runs
  std::string scheme;                 // "shell": pages served as shell://localhost/...
  SchemeHandler serve;
  // Origins whose pages reach the bridge, e.g. "shell://localhost"; every other page gets nothing.
  std::vector<std::string> bridge_origins;
  CommandHandler invoke;
  std::chrono::milliseconds notification_timeout{10'000};
};

// What differs between desktops in the shell's own texts and programs.
struct Desktop {
  std::string_view name;            // in log lines: "Linux"
  std::string_view platform_label;  // in the notification diagnostics: "linux"
  std::string_view title_font;      // what keeps the tray title's width steady
  std::string_view sound_player;    // started with the sound file as its only argument
  std::string_view reminder_sound;
  std::string_view quit_hint;       // how to quit without the tray
};

// ---- the application ----
class App {
 public:
  virtual ~App() = default;

  // Creates the configured windows, calls `startup` once on the main thread, then runs the event
  // loop. Answers the exit code, or an error when the shell cannot start or `startup` fails.
  // `arguments` are the command line's (without the program): "--quit" asks a running instance to
  // quit. When an instance with the same identifier runs already, it is activated instead and
  // this call answers 0 at once.
  virtual Result<int> run(std::function<Result<>(App&)> startup, std::span<const std::string> arguments) = 0;
  Result<int> run(std::function<Result<>(App&)> startup) { return run(std::move(startup), {}); }
  // Ends the event loop; the owned threads are stopped and joined before run() returns.
  virtual void exit(int code) = 0;
  virtual const std::string& identifier() const = 0;  // the application identifier of the configuration
  virtual const Desktop& desktop() const = 0;

  // Main thread, when the application is launched again while it runs.
  virtual void on_activate(std::function<void()> handler) = 0;
  // Main thread: once when known after start, then on every change. Without a tray host (a panel
  // showing status notifier items) the tray icon is invisible.
  virtual void on_tray_host(std::function<void(bool present)> handler) = 0;

  virtual std::shared_ptr<Window> window(std::string_view label) = 0;  // null when there is none
  virtual std::shared_ptr<TrayIcon> tray(std::string_view id) = 0;     // null when there is none
  virtual Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconConfig config) = 0;
  virtual NotificationService& notifications() = 0;

  // Queues a task for the main thread and returns at once; an error when it cannot be queued.
  virtual Result<> run_on_main_thread(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  // A named thread that the application owns: when the event loop ends the thread is asked to stop
  // (through `stop`), its calls to the main thread are still served, and it is joined.
  virtual Result<> spawn(std::string name, std::function<void(std::stop_token stop)> body) = 0;
  // Starts a program without waiting for it; it is reaped when it ends. An error text when it
  // cannot be started.
  virtual Result<> start_program(std::vector<std::string> argv) = 0;

  // The steady-width font for tray titles on every status bar button of the process; answers how
  // many buttons got it. `widest_title` is the widest title expected.
  virtual Result<std::size_t> apply_title_font(const std::string& widest_title) = 0;

  // Main thread, once: follows the desktop's sleep and screen-lock signals until the loop ends.
  virtual void watch_away(AwayHandlers handlers) = 0;
  // Off the main thread: the first input-idle source the desktop offers, or why there is none.
  virtual Result<std::unique_ptr<InputIdleSource>> open_input_idle() = 0;

  // Main thread: binds these shortcuts, replacing the ones bound before (none releases them all).
  // `done` runs once, on the main thread, with what the desktop bound, or with why this desktop
  // offers no global shortcuts. One bind at a time: the next waits until `done` ran.
  virtual void bind_shortcuts(std::vector<GlobalShortcut> shortcuts,
                              std::function<void(Result<BoundShortcuts>)> done) = 0;
  // Main thread, once: a bound shortcut pressed, by id.
  virtual void on_shortcut(std::function<void(const std::string& id)> handler) = 0;

  // Registered state objects: one per type for the whole process.
  template <class T>
  void manage(std::shared_ptr<T> object) {
    states_[std::type_index(typeid(T))] = std::move(object);
  }
  // Fetching a type that was never registered is a programming error and ends the process.
  template <class T>
  T& state() {
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) missing_state(typeid(T).name());
    return *std::any_cast<std::shared_ptr<T>&>(found->second);
  }

 private:
  [[noreturn]] static void missing_state(const char* type_name);
  std::unordered_map<std::type_index, std::any> states_;
};

}  // namespace zentimo::platform
