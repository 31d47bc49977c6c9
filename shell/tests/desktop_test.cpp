// The real program as a user meets it, on a virtual display with a window manager and a session
// bus: one instance, a way back to the window with and without a tray host, and every way to quit
// ending with status 0 and no sanitizer report. Run with the program's path as the argument.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/wait.hpp"
#include "shell/tests/fake_tray_host.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zentimo {
namespace {

std::string program;  // the zentimo executable under test

// Runs the main context (for the fake tray host) until `done` or the timeout; answers `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 30000) {
  return platform::wait_until(done, std::chrono::milliseconds(timeout_ms), [] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
}

// One run of the program, its standard output and error kept in a file.
class Launch {
 public:
  explicit Launch(std::vector<std::string> arguments = {}) {
    char name[] = "/tmp/zentimo-stderr-XXXXXX";
    close(mkstemp(name));
    log_ = name;
    arguments.insert(arguments.begin(), program);
    auto started = platform::ChildProcess::start(arguments, {.output = log_});
    if (started) child_ = std::move(*started);
    else ADD_FAILURE() << started.error();
  }
  ~Launch() {
    child_.reset();
    unlink(log_.c_str());
  }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  bool running() { return child_ && child_->running(); }
  // The exit status once it has ended within the time; empty otherwise.
  std::optional<int> status(int timeout_ms = 30000) {
    if (!child_) return std::nullopt;
    wait_until([&] { return !child_->running(); }, timeout_ms);
    return child_->status();
  }
  std::string output() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string log_;
  std::optional<platform::ChildProcess> child_;
};

// The sanitizers' reports, which a clean run never prints.
void expect_clean(const Launch& launch) {
  const auto output = launch.output();
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:"})
    EXPECT_EQ(output.find(report), std::string::npos) << output;
}

// The desktop as the window manager sees it.
class Screen {
 public:
  // A listed window can be gone by the time it is read (the shell quitting, or a window it
  // replaces): Xlib's default handler would end the test on that BadWindow, so errors only make
  // the read come back empty.
  Screen() : display_(XOpenDisplay(nullptr)) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  enum class Shown { none, normal, minimised };
  // The managed windows titled "Zentimo" (a hidden window is not managed).
  std::vector<::Window> windows() {
    std::vector<::Window> found;
    for (const auto window : property(DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW)) {
      char* name = nullptr;
      if (XFetchName(display_, window, &name) && name && std::string_view(name) == "Zentimo") found.push_back(window);
      if (name) XFree(name);
    }
    return found;
  }
  Shown shown() {
    const auto found = windows();
    if (found.empty()) return Shown::none;
    return iconic(found.front()) ? Shown::minimised : Shown::normal;
  }
  // Like the title bar's close button.
  void close(::Window window) {
    send(window, window, "WM_PROTOCOLS", static_cast<long>(atom("WM_DELETE_WINDOW")), NoEventMask);
  }
  // Brings the window to the front with the keyboard focus, then types Ctrl+Q.
  bool press_ctrl_q(::Window window) {
    send(DefaultRootWindow(display_), window, "_NET_ACTIVE_WINDOW", 2 /* as a pager would */,
         SubstructureRedirectMask | SubstructureNotifyMask);
    if (!wait_until([&] { return active() == window; }, 10000)) return false;
    const auto control = XKeysymToKeycode(display_, XK_Control_L), q = XKeysymToKeycode(display_, XK_q);
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XTestFakeKeyEvent(display_, q, True, CurrentTime);
    XTestFakeKeyEvent(display_, q, False, CurrentTime);
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    XFlush(display_);
    return true;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  void send(::Window to, ::Window about, const char* type, long value, long mask) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = value;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, to, False, mask, &event);
    XFlush(display_);
  }
  std::vector<unsigned long> property(::Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display_, window, atom(name), 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
      const auto* longs = reinterpret_cast<unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
  }
  bool iconic(::Window window) {
    const auto state = property(window, "WM_STATE", atom("WM_STATE"));
    return !state.empty() && state[0] == IconicState;
  }
  ::Window active() {
    const auto value = property(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return value.empty() ? 0 : value[0];
  }
  ::Display* display_;
};

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(screen.open()) << "no display"; }
  // Started, with its window shown.
  void start(Launch& launch) {
    ASSERT_TRUE(wait_until([&] { return screen.shown() == Screen::Shown::normal || !launch.running(); }))
        << launch.output();
    ASSERT_TRUE(launch.running()) << launch.output();
  }
  Screen screen;
};

TEST_F(Desktop, WithATrayHostOneInstanceAndQuitFromTheTrayMenu) {
  auto host = std::make_unique<testing::FakeTrayHost>();
  ASSERT_TRUE(wait_until([&] { return host->owned(); }));
  Launch zentimo;
  start(zentimo);
  ASSERT_TRUE(wait_until([&] { return host->items().size() == 1; })) << zentimo.output();
  const std::string found = "The desktop shows the tray icon";
  ASSERT_TRUE(wait_until([&] { return zentimo.output().find(found) != std::string::npos; })) << zentimo.output();

  // Closing hides the window: the tray brings it back.
  screen.close(screen.windows().at(0));
  ASSERT_TRUE(wait_until([&] { return screen.shown() == Screen::Shown::none; }));

  // A second launch hands over to the first and ends: one process, one indicator, the window shown.
  Launch again;
  EXPECT_EQ(again.status(), 0) << again.output();
  EXPECT_TRUE(wait_until([&] { return screen.shown() == Screen::Shown::normal; }));
  EXPECT_EQ(screen.windows().size(), 1u);
  EXPECT_TRUE(zentimo.running());
  EXPECT_EQ(host->items().size(), 1u);

  // The host goes away while the window is hidden: the window comes back minimised.
  screen.close(screen.windows().at(0));
  ASSERT_TRUE(wait_until([&] { return screen.shown() == Screen::Shown::none; }));
  host.reset();
  EXPECT_TRUE(wait_until([&] { return screen.shown() == Screen::Shown::minimised; })) << zentimo.output();
  EXPECT_NE(zentimo.output().find("No tray host"), std::string::npos);

  // A host again; the indicator registers with it, and its menu's "Quit" ends the program.
  host = std::make_unique<testing::FakeTrayHost>();
  ASSERT_TRUE(wait_until([&] { return !host->items().empty(); })) << zentimo.output();
  std::string clicked = "not clicked";
  ASSERT_TRUE(wait_until([&] { return (clicked = host->click(host->items().back(), "Quit")).empty(); })) << clicked;
  EXPECT_EQ(zentimo.status(), 0) << zentimo.output();
  expect_clean(zentimo);
}

TEST_F(Desktop, WithoutATrayHostTheWindowStaysReachableAndQuits) {
  Launch zentimo;
  start(zentimo);
  ASSERT_TRUE(wait_until([&] { return zentimo.output().find("No tray host") != std::string::npos; }));

  // Closing minimises; launching again shows the window.
  screen.close(screen.windows().at(0));
  ASSERT_TRUE(wait_until([&] { return screen.shown() == Screen::Shown::minimised; }));
  Launch again;
  EXPECT_EQ(again.status(), 0) << again.output();
  EXPECT_TRUE(wait_until([&] { return screen.shown() == Screen::Shown::normal; }));

  // Ctrl+Q in the window quits.
  ASSERT_TRUE(screen.press_ctrl_q(screen.windows().at(0)));
  EXPECT_EQ(zentimo.status(), 0) << zentimo.output();
  expect_clean(zentimo);
  const auto output = zentimo.output();
  EXPECT_EQ(output.find("No tray host"), output.rfind("No tray host")) << "said once";

  // So does `zentimo --quit`, from outside; with nothing running it says so.
  Launch second;
  start(second);
  Launch quit({"--quit"});
  EXPECT_EQ(quit.status(), 0) << quit.output();
  EXPECT_EQ(second.status(), 0) << second.output();
  expect_clean(second);
  Launch nothing({"--quit"});
  EXPECT_EQ(nothing.status(), 1);
  EXPECT_EQ(nothing.output(), "error: Zentimo is not running\n");
}

}  // namespace
}  // namespace zentimo

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path of zentimo>\n", argv[0]);
    return 2;
  }
  zentimo::program = argv[1];
  return RUN_ALL_TESTS();
}
