#pragma once
// The shell assembled in one place, as `zentimo` runs it: configuration, bridge command table, the
// GTK application with its state objects, then the start-up routine. The program, the tests of the
// real shell and the start benchmark differ only in these options.
//
//   run_shell({.clock = skewed_clock, .drive = [&](platform::App& app) { ...probe... }});
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/platform.hpp"
#include "shell/config.hpp"

namespace zentimo::shell {

struct ShellOptions {
  std::string_view identifier = kIdentifier;
  Clock clock = system_clock_ms;
  // Tests only: how long input idle or a screen lock must last to count as away, in place of the
  // page's minutes.
  std::optional<std::int64_t> away_threshold_ms = std::nullopt;
  // Adjusts the configuration before the application is made from it.
  std::function<void(platform::ShellConfig&)> configure = {};
  // Main thread: told each bridge command's name before the command runs.
  std::function<void(std::string_view command)> observe_command = {};
  // Main thread: once the windows exist, just before and just after the start-up routine.
  std::function<void(platform::App&)> before_start = {};
  std::function<void(platform::App&)> after_start = {};
  // Main thread: once the shell has started; the run ends when it returns. Without it the event
  // loop runs until the application quits.
  std::function<void(platform::App&)> drive = {};
};

// Runs the shell with the command line's arguments for the window shell (without the program);
// answers the exit status, or an error when the shell cannot start.
Result<int> run_shell(const ShellOptions& options, std::span<const std::string> arguments = {});

}  // namespace zentimo::shell
