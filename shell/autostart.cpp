#include "shell/autostart.hpp"

#include <fmt/core.h>

#include "shell/config.hpp"

namespace zentimo::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAutostartOption = "--autostart";

Result<bool> on_or_off(std::string_view value) {
  if (value == "on") return true;
  if (value == "off") return false;
  return fail(fmt::format("--autostart takes on or off, not \"{}\"", value));
}

}  // namespace

Result<CommandLine> parse_command_line(std::span<const std::string> arguments) {
  CommandLine command;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    std::optional<std::string_view> value;
    if (argument == kAutostartOption) {
      if (i + 1 == arguments.size()) return fail("--autostart takes on or off");
      value = arguments[++i];
    } else if (argument.starts_with(kAutostartOption) && argument[kAutostartOption.size()] == '=') {
      value = argument.substr(kAutostartOption.size() + 1);
    }
    if (value) {
      if (arguments.size() != (argument == kAutostartOption ? 2u : 1u))
        return fail("--autostart goes alone, without other arguments");
      auto on = on_or_off(*value);
      if (!on) return fail(on.error());
      command.autostart = *on;
    } else if (argument == kAutostartedFlag) {
      command.autostarted = true;
    } else {
      command.shell_arguments.emplace_back(argument);
    }
  }
  return command;
}

platform::AutostartEntry autostart_entry(std::string_view identifier, const fs::path& program) {
  return {.name = kProductName, .identifier = identifier, .program = program, .argument = kAutostartedFlag};
}

}  // namespace zentimo::shell
