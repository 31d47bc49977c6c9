// The shell's own CPU time (user + system, every thread of its process) with the window hidden and
// a timer running, input-idle detection on against off, alternated in one run. Prints one line:
//   off_ms_per_s=… on_ms_per_s=… difference_percent_of_core=…
// (medians over the rounds; the difference is the median of each round's on minus off).
// Run it on a display with a session bus (shell/tests/headless). ZENTIMO_BENCH_ROUNDS and
// ZENTIMO_BENCH_WINDOW_SECONDS (at least two polls of input idle) set its length.
#include <fmt/core.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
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

int setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::max(1, std::atoi(text)) : fallback;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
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
  std::vector<double> off, on, difference;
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
              platform::gtk_probe::wait_until([] { return false; }, window_ms);
              return (cpu_ms() - before) / (window_ms / 1000.0);
            };
            for (int round = 0; round < rounds; ++round) {
              // Alternate which goes first, so a drift over the run weighs on both alike.
              const bool on_first = round % 2 == 1;
              const double first = measure(on_first);
              const double second = measure(!on_first);
              off.push_back(on_first ? second : first);
              on.push_back(on_first ? first : second);
              difference.push_back(on.back() - off.back());
            }
          },
  });
  if (!status) {
    fmt::print(stderr, "the shell did not run: {}\n", status.error());
    return 1;
  }
  // ms of CPU per s is a thousandth of a core: a tenth of a percent.
  fmt::print("off_ms_per_s={:.3f} on_ms_per_s={:.3f} difference_percent_of_core={:.4f}\n", median(off), median(on),
             median(difference) / 10.0);
  return 0;
}
