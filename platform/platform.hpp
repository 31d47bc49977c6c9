#pragma once
// The window shell: everything the shell needs from the desktop, behind one interface.
// Backends: gtk/ (GTK 3, WebKitGTK 4.1, Ayatana AppIndicator, libnotify) and fake/ (tests).
// Nothing above this folder may depend on a backend's toolkit.
//
// Threads: the event loop, handlers and bridge commands run on the main thread. Every method of
// App, Window and TrayIcon may be called from any thread: off the main thread the backend runs
// the call on the main thread and waits for its result, except Window::eval, which never waits.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/result.hpp"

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
  // The widest title expected, so the panel can keep the width steady while digits tick.
  virtual Result<> set_title_guide(const std::string& guide) = 0;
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
  virtual Result<> post(const Notification& notification) = 0;
};

// ---- pages and the bridge ----
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
};
// Answers a request of the shell's URL scheme; `path` is the URL's raw path (still percent-encoded).
using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

// A bridge call from a page: the command name and its argument record as JSON text.
// Answers JSON text, or an error text that the page's promise rejects with.
using CommandHandler = std::function<Result<std::string>(std::string_view command, std::string_view args_json)>;

struct ShellConfig {
  std::string product_name;
  std::string identifier;
  std::vector<WindowConfig> windows;  // created before the start-up routine runs
  std::string scheme;                 // "shell": pages served as shell://localhost/...
  SchemeHandler serve;
  // Origins whose pages reach the bridge, e.g. "shell://localhost"; every other page gets nothing.
  std::vector<std::string> bridge_origins;
  CommandHandler invoke;
};

// ---- the application ----
class App {
 public:
  virtual ~App() = default;

  // Creates the configured windows, calls `startup` once on the main thread, then runs the event
  // loop. Answers the exit code, or an error when the shell cannot start or `startup` fails.
  virtual Result<int> run(std::function<Result<>(App&)> startup) = 0;
  virtual void exit(int code) = 0;
  virtual const std::string& identifier() const = 0;  // the application identifier of the configuration

  virtual std::shared_ptr<Window> window(std::string_view label) = 0;  // null when there is none
  virtual std::shared_ptr<TrayIcon> tray(std::string_view id) = 0;     // null when there is none
  virtual Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconConfig config) = 0;
  virtual NotificationService& notifications() = 0;

  // Queues a task for the main thread and returns at once; an error when it cannot be queued.
  virtual Result<> run_on_main_thread(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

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
