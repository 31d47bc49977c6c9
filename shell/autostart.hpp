#pragma once
// Starting with the desktop session, and the command line that turns it on and off. The entry in
// the user's autostart folder launches the program marked as autostarted, so that it can wait in
// the tray instead of opening its window. Off until the user turns it on.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/autostart.hpp"
#include "platform/result.hpp"

namespace zentimo::shell {

inline constexpr std::string_view kAutostartedFlag = "--autostarted";

// What the command line asks for. "--autostart on|off" (also "--autostart=on|off") stands alone
// and starts nothing; "--autostarted" marks a launch from the autostart entry; every other argument
// goes to the window shell ("--quit", the toolkit's own options).
struct CommandLine {
  std::optional<bool> autostart;  // turn the entry on or off, then end
  bool autostarted = false;
  std::vector<std::string> shell_arguments;
};
Result<CommandLine> parse_command_line(std::span<const std::string> arguments);

// This program's entry: `program` launched with the autostarted flag.
platform::AutostartEntry autostart_entry(std::string_view identifier, const std::filesystem::path& program);

}  // namespace zentimo::shell
