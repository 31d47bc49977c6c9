// The shell's own CPU time (user + system, every thread of its process) with the window hidden and
// a timer running, input-idle detection on against off, alternated in one run. Prints one line:
//   off_ms_per_s=… on_ms_per_s=… ratio=… ratio_min=… ratio_max=… difference_percent_of_core=…
//   difference_min=… difference_max=… thread_us_per_s=…
// Medians over the rounds, with each round's spread (min, max): the ratio is on over off, the
// difference on minus off. The whole process is noisy next to so small a cost, so the input-idle
// thread's own CPU time with detection on (from the kernel's per-thread nanosecond count) is
// printed too: the detection's cost in this process without the rest's noise.
// Run it on a display with a session bus (shell/tests/headless). ZENTIMO_BENCH_ROUNDS and
// ZENTIMO_BENCH_WINDOW_SECONDS (at least two polls of input idle) set its length.
#include <fmt/core.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_probe.hpp"
#include "shell/assembly.hpp"
#include "shell/away.hpp"
#include "shell/bridge/commands.hpp"
#include "shell/page_events.hpp"
#include "shell/startup.hpp"

namespace {

using namespace zentimo;

double cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Nanoseconds on a CPU of this process's thread with the given name; 0 when there is none.
double thread_cpu_ns(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    double ns = 0;
    std::ifstream(task.path() / "schedstat") >> ns;
    return ns;
  }
  return 0;
}

int setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::max(1, std::atoi(text)) : fallback;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string spread(const char* name, const std::vector<double>& values, int digits) {
  const auto [low, high] = std::ranges::minmax(values);
  return fmt::format("{0}_min={1:.{3}f} {0}_max={2:.{3}f}", name, low, high, digits);
}

// A running timer, as the page pushes it, with input idle watched or not.
void push(platform::App& app, bool input_idle) {
  const nlohmann::json state = {{"timerKind", "running"},       {"customers", nlohmann::json::array()},
                                {"startedAtMs", system_clock_ms()}, {"accumulatedMs", 0},
                                {"idleThresholdMinutes", 10},   {"inputIdle", input_idle}};
  shell::bridge::invoke_command(app, system_clock_ms, "set_tray_state", nlohmann::json{{"state", state}}.dump(),
                                [](Result<std::string> answer) {
                                  if (!answer) fmt::print(stderr, "push refused: {}\n", answer.error());
                                });
}

}  // namespace

int main() {
  const int rounds = setting("ZENTIMO_BENCH_ROUNDS", 3);
  const int window_ms = setting("ZENTIMO_BENCH_WINDOW_SECONDS", 30) * 1000;
  std::vector<double> off, on, ratio, difference, thread_us;
  auto status = shell::run_shell({
      .configure = [](platform::ShellConfig& config) { shell::start_hidden(config); },
      .drive =
          [&](platform::App& app) {
            // Settle after the start (the first page load and its pushes), then hide the window: a
            // desktop without a tray host shows a window started hidden.
            platform::gtk_probe::wait_until([] { return false; }, 5000);
            if (auto window = app.window(shell::kMainWindow)) (void)window->hide();
            const auto measure = [&](bool input_idle) {
              push(app, input_idle);
              const double before = cpu_ms();
              const double thread_before = thread_cpu_ns(shell::kInputIdleThreadName);
              platform::gtk_probe::wait_until([] { return false; }, window_ms);
              if (input_idle)
                thread_us.push_back((thread_cpu_ns(shell::kInputIdleThreadName) - thread_before) / 1000.0 /
                                    (window_ms / 1000.0));
              return (cpu_ms() - before) / (window_ms / 1000.0);
            };
            for (int round = 0; round < rounds; ++round) {
              // Alternate which goes first, so a drift over the run weighs on both alike.
              const bool on_first = round % 2 == 1;
              const double first = measure(on_first);
              const double second = measure(!on_first);
              off.push_back(on_first ? second : first);
              on.push_back(on_first ? first : second);
              ratio.push_back(on.back() / off.back());
              // ms of CPU per s is a thousandth of a core: a tenth of a percent.
              difference.push_back((on.back() - off.back()) / 10.0);
            }
          },
  });
  if (!status) {
    fmt::print(stderr, "the shell did not run: {}\n", status.error());
    return 1;
  }
  fmt::print("off_ms_per_s={:.3f} on_ms_per_s={:.3f} ratio={:.4f} {} difference_percent_of_core={:.4f} {} thread_us_per_s={:.2f}\n",
             median(off), median(on), median(ratio), spread("ratio", ratio, 4), median(difference),
             spread("difference", difference, 4), median(thread_us));
  return 0;
}
