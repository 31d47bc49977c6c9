// The away signals in the real shell on a virtual display: a sleep announced by a fake logind on a
// private system bus (with the ticker's gap that comes with it), screen locks from logind's session
// and from the GNOME screen saver on the session bus, and untouched input from the X server's idle
// time. Each stops the running timer where the user left, the panel offers the decision with the
// signal's label, and "Keep away time" brings the timer back, so the cloud ends up with one session
// spanning the whole time. Also the input-idle sources over D-Bus against fakes of Mutter and the
// freedesktop screen saver.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_probe.hpp"
#include "platform/gtk/input_idle.hpp"
#include "platform/wait.hpp"
#include "shell/assembly.hpp"
#include "shell/away.hpp"
#include "shell/page_events.hpp"
#include "shell/testing/local_cloud.hpp"
#include "shell/testing/page.hpp"
#include "platform/gtk/tests/fake_away_services.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell {
namespace {

namespace probe = platform::gtk_probe;
using namespace shell::testing;
using namespace zentimo::testing;
using nlohmann::json;

constexpr const char* kAcme = "8f14e45f-ceea-4e7a-9c3b-1f2a3b4c5d6e";
constexpr std::int64_t kThresholdMs = 4'000;  // in place of the page's minutes
const std::string kInputSwitch = "Idle from keyboard and mouse";

// The shell's clock, moved on by the test to stand for a sleep.
std::atomic<std::int64_t> clock_skew_ms{0};
std::int64_t skewed_clock() { return system_clock_ms() + clock_skew_ms.load(); }

// The label under the away notice; empty while none shows.
std::string away_label(platform::Window& window) {
  const auto value = script_value(window, R"(
    const notice = [...document.querySelectorAll('[role=status]')].find((n) => n.innerText.includes('Away since'));
    return notice ? notice.querySelectorAll('p')[1].innerText : '';)");
  const auto parsed = json::parse(value, nullptr, false);
  return parsed.is_string() ? parsed.get<std::string>() : "";
}

std::string kind_of(const json& state) { return state.is_object() ? state.value("kind", "") : ""; }

std::int64_t ms_of(const json& timestamp) { return timestamp.is_string() ? timestamp_ms(timestamp.get<std::string>()) : -1; }

bool cloud_timer(LocalCloud& cloud, const std::function<bool(const json&)>& matches, json* seen) {
  auto next = std::chrono::steady_clock::now();
  return probe::wait_until([&] {
    if (std::chrono::steady_clock::now() < next) return false;
    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    auto state = cloud.timer_state();
    if (state) *seen = *state;
    return state && matches(*state);
  });
}

bool tracked(platform::App& app, const std::function<bool(const AwayTracker&)>& check) {
  auto tracker = app.state<AwayState>().tracker.lock();
  return tracker && check(**tracker);
}

void open_settings(platform::Window& window) {
  const auto settings = open_timer_settings(window);
  ASSERT_TRUE(settings) << settings.error();
}

void drive(platform::App& app, LocalCloud& cloud, FakeService& logind, FakeService& screen_saver) {
  auto& window = *app.window(kMainWindow);
  auto& tray = *app.tray(tray::kTrayId);
  probe::show_console(window);
  const auto signed_in = sign_in(window, cloud.account());
  ASSERT_TRUE(signed_in) << signed_in.error();

  // Input idle off while the other signals are shown, so the untouched pointer stops nothing.
  open_settings(window);
  ASSERT_TRUE(probe::wait_until([&] { return ticked(window, kInputSwitch); }));
  ASSERT_TRUE(tick(window, kInputSwitch));
  ASSERT_TRUE(probe::wait_until([&] { return !ticked(window, kInputSwitch); }));
  ASSERT_TRUE(probe::wait_until([&] { return click_button(window, "Open compact timer"); }));
  ASSERT_TRUE(probe::wait_until([&] { return page_at(window, "/desktop/"); }, 30000));

  ASSERT_TRUE(probe::wait_until([&] { return click_button(window, "Acme Studio"); }));
  json seen;
  ASSERT_TRUE(cloud_timer(cloud, [](const json& s) { return kind_of(s) == "running"; }, &seen)) << seen;
  const std::string started_at = seen["startedAt"];
  const std::string created_id = seen["clientCreatedId"];
  const auto is_the_timer = [&](const json& s) {
    return kind_of(s) == "running" && s.value("startedAt", "") == started_at &&
           s.value("clientCreatedId", "") == created_id;
  };

  // The provisional stop with its label, then "Keep away time" brings the same timer back.
  // The timer's one session, as the cloud has it.
  const auto session = [&]() -> json {
    auto sessions = cloud.get("sessions?select=*");
    return sessions && sessions->size() == 1 ? (*sessions)[0] : json();
  };
  const auto away_then_keep = [&](const std::string& label, std::int64_t stopped_near_ms) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(probe::wait_until([&] { return !away_label(window).empty(); })) << script_value(window, "return document.body.innerText;");
    EXPECT_EQ(away_label(window), label);
    EXPECT_TRUE(cloud_timer(cloud, [](const json& s) { return kind_of(s) == "idle"; }, &seen)) << seen;
    // Closed where the user left (the row is the timer's one session, so wait for this close).
    json closed;
    EXPECT_TRUE(probe::wait_until([&] {
      closed = session();
      return closed.is_object() && closed["deleted_at"].is_null() &&
             std::abs(ms_of(closed["ended_at"]) - stopped_near_ms) <= 3000;
    }, 10000)) << closed.dump() << " near " << stopped_near_ms;
    EXPECT_TRUE(probe::wait_until([&] { return click_button(window, "Keep away time"); }));
    EXPECT_TRUE(cloud_timer(cloud, is_the_timer, &seen)) << seen;
    EXPECT_TRUE(probe::wait_until([&] { return away_label(window).empty(); }));
  };

  // A sleep: announced, the ticker's gap by the shell's clock, then the wake.
  const auto asleep_at = system_clock_ms();
  logind.emit(kLoginPath, kLoginManager, "PrepareForSleep", g_variant_new("(b)", TRUE));
  ASSERT_TRUE(probe::wait_until([&] { return tracked(app, [](const AwayTracker& t) { return t.gap_is_sleep(skewed_clock()); }); }));
  clock_skew_ms += 3 * 60'000;
  EXPECT_TRUE(probe::wait_until([&] { return probe::tray_label(tray).starts_with("00:03:"); })) << probe::tray_label(tray);
  logind.emit(kLoginPath, kLoginManager, "PrepareForSleep", g_variant_new("(b)", FALSE));
  ASSERT_TRUE(probe::wait_until([&] { return tracked(app, [](const AwayTracker& t) { return !t.gap_is_sleep(skewed_clock()); }); }));
  clock_skew_ms = 0;
  away_then_keep("Sleep or wake", asleep_at);

  // Screen locks lasting the threshold: logind's session, then the GNOME screen saver.
  const auto lock_for_the_threshold = [&](const std::function<void(bool)>& lock) {
    const auto locked_at = system_clock_ms();
    lock(true);
    EXPECT_TRUE(probe::wait_until([&] { return tracked(app, [](const AwayTracker& t) { return t.locked(); }); }));
    probe::wait_until([&] { return system_clock_ms() >= locked_at + kThresholdMs + 500; }, kThresholdMs + 1000);
    lock(false);
    return locked_at;
  };
  away_then_keep("Screen lock", lock_for_the_threshold([&](bool on) {
                   logind.emit(kSessionPath, kLoginSession, on ? "Lock" : "Unlock", nullptr);
                 }));
  away_then_keep("Screen lock", lock_for_the_threshold([&](bool on) {
                   screen_saver.emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged",
                                     g_variant_new("(b)", on));
                 }));

  // Untouched input, on the dashboard: the switch on again after the last touch of the pointer.
  open_settings(window);
  ASSERT_TRUE(probe::wait_until([&] { return !ticked(window, kInputSwitch); }));
  ASSERT_TRUE(touch_pointer());
  const auto touched_at = system_clock_ms();
  ASSERT_TRUE(tick(window, kInputSwitch));
  away_then_keep("No keyboard or mouse input", touched_at);

  ASSERT_TRUE(probe::click_tray_item(tray, "stop"));
  EXPECT_TRUE(cloud_timer(cloud, [](const json& s) { return kind_of(s) == "idle"; }, &seen)) << seen;
  // One session from the start to the stop: every away time kept.
  json last;
  EXPECT_TRUE(probe::wait_until([&] {
    last = session();
    return last.is_object() && last["deleted_at"].is_null() && last["ended_at"].is_string() &&
           ms_of(last["ended_at"]) >= touched_at + kThresholdMs;
  }, 10000)) << last.dump();
  EXPECT_EQ(ms_of(last["started_at"]), timestamp_ms(started_at)) << last.dump();
}

TEST(AwaySignals, SleepLockAndInputIdleStopTheTimerAndKeepingTheTimeRestoresIt) {
  PrivateBus system("system");
  ASSERT_FALSE(system.address().empty());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().c_str(), 1);
  FakeService logind(system.address(), kLogind);
  ASSERT_TRUE(logind.owned());
  FakeService screen_saver("", kGnomeScreenSaver);
  ASSERT_TRUE(screen_saver.owned());

  LocalCloud cloud;
  ASSERT_TRUE(cloud.ok()) << cloud.log();
  auto added = cloud.add_customer(kAcme, "Acme Studio");
  ASSERT_TRUE(added) << added.error();
  auto status = run_shell({.clock = skewed_clock,
                           .away_threshold_ms = kThresholdMs,
                           .drive = [&](platform::App& app) { drive(app, cloud, logind, screen_saver); }});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

// A source opened and asked on a thread of its own while this one serves the fake.
Result<std::int64_t> ask(Result<std::unique_ptr<platform::InputIdleSource>> (*open)()) {
  auto answer = std::async(std::launch::async, [open]() -> Result<std::int64_t> {
    auto source = open();
    if (!source) return fail(source.error());
    return (*source)->idle_ms();
  });
  platform::wait_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                       std::chrono::seconds(10), [] { g_main_context_iteration(nullptr, FALSE); });
  return answer.get();
}

TEST(InputIdleOverDbus, MutterAndTheFreedesktopScreenSaverAnswerTheIdleTime) {
  EXPECT_FALSE(ask(platform::gtk::open_mutter_input_idle)) << "nothing owns the name yet";
  FakeService mutter("", kMutterIdleMonitor);
  FakeService screen_saver("", kFreedesktopScreenSaver);
  ASSERT_TRUE(mutter.owned() && screen_saver.owned());
  mutter.idle_ms = 123'456;
  screen_saver.idle_ms = 7'890;
  const auto from_mutter = ask(platform::gtk::open_mutter_input_idle);
  ASSERT_TRUE(from_mutter) << from_mutter.error();
  EXPECT_EQ(*from_mutter, 123'456);
  const auto from_screen_saver = ask(platform::gtk::open_screensaver_input_idle);
  ASSERT_TRUE(from_screen_saver) << from_screen_saver.error();
  EXPECT_EQ(*from_screen_saver, 7'890);
}

}  // namespace
}  // namespace zentimo::shell
