// Tray intake from a page's JSON text to the title, and the ticker's CPU use while the app idles.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/bridge/args.hpp"
#include "tray/ticker.hpp"
#include "tray/tray_intake.hpp"

namespace {

using namespace zentimo;

// A window shell that keeps only the last menu and title, so the figures are the intake's own.
class QuietTray final : public platform::TrayIcon {
 public:
  const std::string& id() const override { return id_; }
  Result<> set_menu(const platform::Menu& menu) override {
    menu_ = menu;
    return {};
  }
  Result<> set_title(const std::string& title) override {
    title_ = title;
    return {};
  }
  Result<> set_tooltip(const std::string&) override { return {}; }
  const std::string& title() const { return title_; }

 private:
  std::string id_ = tray::kTrayId;
  platform::Menu menu_;
  std::string title_;
};

class QuietNotifications final : public platform::NotificationService {
 public:
  void set_app_identifier(const std::string&) override {}
  void post(const platform::Notification&, std::function<void(Result<>)> done) override { done({}); }
};

class QuietApp final : public platform::App {
 public:
  QuietApp() {
    manage(std::make_shared<tray::TrayMenuSignatureState>());
    manage(std::make_shared<tray::TrayTickerState>());
  }
  using App::run;
  Result<int> run(std::function<Result<>(App&)>, std::span<const std::string>) override { return 0; }
  void exit(int) override {}
  const std::string& identifier() const override { return identifier_; }
  const platform::Desktop& desktop() const override { return desktop_; }
  void on_activate(std::function<void()>) override {}
  void on_tray_host(std::function<void(bool)>) override {}
  Result<> spawn(std::string, std::function<void(std::stop_token)>) override { return fail("no threads here"); }
  Result<> start_program(std::vector<std::string>) override { return {}; }
  Result<std::size_t> apply_title_font(const std::string&) override { return std::size_t{1}; }
  void watch_away(platform::AwayHandlers) override {}
  Result<std::unique_ptr<platform::InputIdleSource>> open_input_idle() override { return fail("no desktop here"); }
  void bind_shortcuts(std::vector<platform::GlobalShortcut>, std::function<void(Result<platform::BoundShortcuts>)> done) override {
    done(fail("no desktop here"));
  }
  void on_shortcut(std::function<void(const std::string&)>) override {}
  std::shared_ptr<platform::Window> window(std::string_view) override { return nullptr; }
  std::shared_ptr<platform::TrayIcon> tray(std::string_view id) override {
    return id == tray::kTrayId ? tray_ : nullptr;
  }
  Result<std::shared_ptr<platform::TrayIcon>> create_tray(platform::TrayIconConfig) override { return tray_; }
  platform::NotificationService& notifications() override { return notifications_; }
  Result<> run_on_main_thread(std::function<void()> task) override {
    task();
    return {};
  }
  bool on_main_thread() const override { return true; }
  std::shared_ptr<QuietTray> tray_ = std::make_shared<QuietTray>();

 private:
  std::string identifier_ = "com.brakwell.timetracker";
  platform::Desktop desktop_{};
  QuietNotifications notifications_;
};

constexpr std::int64_t kNow = 1'700'000'000'000;

// The argument record of a push as the desktop page sends it: 50 customers, 8 of them pinned.
std::string push_json(const char* kind) {
  nlohmann::json customers = nlohmann::json::array();
  for (int i = 0; i < 50; ++i)
    customers.push_back({{"id", fmt::format("2b4c9e1a-0000-4000-8000-{:012}", i)},
                         {"name", fmt::format("Customer {:02} Consulting GmbH", i)},
                         {"isPinned", i < 8}});
  nlohmann::json state = {{"timerKind", kind},
                          {"customers", customers},
                          {"activeCustomerId", customers[3]["id"]},
                          {"reminder",
                           {{"enabled", true},
                            {"systemNotifications", true},
                            {"notificationPermission", "granted"},
                            {"afterMinutes", 10},
                            {"repeatMinutes", 30}}},
                          {"startedAtMs", kNow - 3'723'000},
                          {"accumulatedMs", 3'723'000}};
  return nlohmann::json{{"state", state}}.dump();
}

void push(QuietApp& app, const std::string& record, const Clock& clock) {
  auto state = shell::bridge::Args("set_tray_state", record).get<tray::TrayState>("state");
  if (!state || !tray::set_tray_state(app, *state, clock)) throw std::runtime_error("push refused");
}

// Every push alike: the signature matches and only the title is set.
void BM_SetTrayStateFromJson(benchmark::State& bench) {
  QuietApp app;
  const Clock clock = [] { return kNow; };
  const std::string record = push_json("running");
  for (auto _ : bench) push(app, record, clock);
  benchmark::DoNotOptimize(app.tray_->title());
}
BENCHMARK(BM_SetTrayStateFromJson);

// Running and paused in turn: every push rebuilds and installs the menu.
void BM_SetTrayStateFromJsonWithMenuRebuild(benchmark::State& bench) {
  QuietApp app;
  const Clock clock = [] { return kNow; };
  const std::string records[] = {push_json("running"), push_json("paused")};
  std::size_t next = 0;
  for (auto _ : bench) push(app, records[next++ % 2], clock);
  benchmark::DoNotOptimize(app.tray_->title());
}
BENCHMARK(BM_SetTrayStateFromJsonWithMenuRebuild);

double thread_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The real ticker loop (one-second sleeps, wall clock) for 60 wake-ups with a running timer of the
// 50-customer state: CPU time of the ticker thread as a share of one core.
void BM_TickerCpuOverAMinute(benchmark::State& bench) {
  QuietApp app;
  push(app, push_json("running"), system_clock_ms);
  auto& ticker = *app.state<tray::TrayTickerState>().ticker;
  for (auto _ : bench) {
    const double cpu_before = thread_cpu_seconds();
    const auto started = std::chrono::steady_clock::now();
    int wake_ups = 0;
    tray::run_tray_ticker(app, ticker, system_clock_ms, {[](std::int64_t) {}, [] {}}, [&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      return ++wake_ups <= 60;
    });
    const double cpu_s = thread_cpu_seconds() - cpu_before;
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    bench.counters["thread_cpu_ms"] = cpu_s * 1000;
    bench.counters["core_percent"] = 100 * cpu_s / wall_s;
  }
  benchmark::DoNotOptimize(app.tray_->title());
}
BENCHMARK(BM_TickerCpuOverAMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
