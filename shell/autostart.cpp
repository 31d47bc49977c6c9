#include "shell/autostart.hpp"

#include <fmt/core.h>
#include <algorithm>
#include <fstream>
#include <system_error>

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

bool plain_path_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("/._+-,").find(c) != std::string_view::npos;
}

// One argument of an Exec key: quoted when it holds more than plain path characters (escaping what
// the quotes do not protect), then "%" doubled against field codes and "\" doubled as every
// value's escape. Control characters cannot be written.
Result<std::string> exec_argument(std::string_view argument) {
  std::string quoted;
  if (!argument.empty() && std::ranges::all_of(argument, plain_path_character)) {
    quoted = argument;
  } else {
    quoted = "\"";
    for (const char c : argument) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        return fail(fmt::format("{:?} cannot go into a desktop entry", argument));
      if (std::string_view("\"`$\\").find(c) != std::string_view::npos) quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  std::string value;
  for (const char c : quoted) {
    if (c == '%' || c == '\\') value += c;
    value += c;
  }
  return value;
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

Result<fs::path> autostart_entry_path(const Getenv& getenv, std::string_view identifier) {
  const auto absolute = [&getenv](const char* name) -> std::optional<fs::path> {
    const char* value = getenv(name);
    if (!value || !fs::path(value).is_absolute()) return std::nullopt;
    return fs::path(value);
  };
  auto config = absolute("XDG_CONFIG_HOME");
  if (!config) {
    auto home = absolute("HOME");
    if (!home) return fail("neither XDG_CONFIG_HOME nor HOME names a folder, so there is no autostart folder");
    config = *home / ".config";
  }
  return *config / "autostart" / fmt::format("{}.desktop", identifier);
}

Result<std::string> autostart_entry(std::string_view identifier, const fs::path& executable) {
  auto program = exec_argument(executable.string());
  if (!program) return fail(program.error());
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name={0}\n"
      "Comment=Starts {0} in the tray when you log in\n"
      "Exec={1} {2}\n"
      "Icon={3}\n"
      "Terminal=false\n",
      kProductName, *program, kAutostartedFlag, identifier);
}

Result<std::string> set_autostart(bool on, std::string_view identifier, const Getenv& getenv,
                                  const fs::path& executable) {
  auto path = autostart_entry_path(getenv, identifier);
  if (!path) return fail(path.error());
  std::error_code error;
  if (!on) {
    if (fs::remove(*path, error)) return fmt::format("Autostart off: removed {}", path->string());
    if (error) return fail(fmt::format("cannot remove {}: {}", path->string(), error.message()));
    return fmt::format("Autostart off: there was no {}", path->string());
  }

  auto entry = autostart_entry(identifier, executable);
  if (!entry) return fail(entry.error());
  // Written beside the entry and renamed over it, so the session never reads half an entry.
  fs::create_directories(path->parent_path(), error);
  const fs::path partial = path->string() + ".partial";
  if (!error) {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << *entry;
    file.close();
    if (!file) error = std::make_error_code(std::errc::io_error);
  }
  if (!error) fs::rename(partial, *path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return fail(fmt::format("cannot write {}: {}", path->string(), error.message()));
  }
  return fmt::format("Autostart on: {} starts {} when you log in", path->string(), kProductName);
}

}  // namespace zentimo::shell
