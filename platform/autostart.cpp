/*
 * Writes or removes an XDG autostart desktop entry. The entry's folder comes from XDG_CONFIG_HOME,
 * or else HOME/.config, read through an injected getenv. Its text is built with the program and
 * the argument escaped for the Exec key. set_autostart ties these together and reports each
 * outcome as a message or a failure.
 */
#include "platform/autostart.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

namespace zentimo::platform {

namespace fs = std::filesystem;

namespace {

bool plain_path_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("/._+-,").find(c) != std::string_view::npos;
}

// One argument of an Exec key: quoted when it holds more than plain path characters (escaping what
// the quotes do not protect), then "%" doubled against field codes and "\" doubled as every
// value's escape. Control characters cannot be written.
Result<std::string> exec_argument(std::string_view argument) {
  std::string quoted;
  // An empty argument is never plain, so it is written as a pair of quotes.
  if (!argument.empty() && std::ranges::all_of(argument, plain_path_character)) {
    quoted = argument;
  } else {
    quoted = "\"";
    for (const char c : argument) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        return fail(fmt::format("{:?} cannot go into a desktop entry", argument));
      // Inside quotes these four characters still need a backslash: a$b becomes a\$b, and the
      // doubling below then turns that backslash into two.
      if (std::string_view("\"`$\\").find(c) != std::string_view::npos) quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  std::string value;
  // Second layer: a percent becomes %% and every backslash, including those just added, is
  // doubled, so 50% ends up as "50%%".
  for (const char c : quoted) {
    if (c == '%' || c == '\\') value += c;
    value += c;
  }
  return value;
}

}  // namespace

// Only absolute values count; a relative or unset XDG_CONFIG_HOME falls back to HOME, and both
// failing is an error.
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

Result<std::string> autostart_entry_text(const AutostartEntry& entry) {
  auto program = exec_argument(entry.program.string());
  if (!program) return fail(program.error());
  auto argument = exec_argument(entry.argument);
  if (!argument) return fail(argument.error());
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name={0}\n"
      "Comment=Starts {0} in the tray when you log in\n"
      "Exec={1} {2}\n"
      "Icon={3}\n"
      "Terminal=false\n",
      entry.name, *program, *argument, entry.identifier);
}

Result<std::string> set_autostart(bool on, const AutostartEntry& entry, const Getenv& getenv) {
  auto path = autostart_entry_path(getenv, entry.identifier);
  if (!path) return fail(path.error());
  std::error_code error;
  // Turning off also succeeds when there is no file to remove, and only a real removal error
  // fails.
  if (!on) {
    if (fs::remove(*path, error)) return fmt::format("Autostart off: removed {}", path->string());
    if (error) return fail(fmt::format("cannot remove {}: {}", path->string(), error.message()));
    return fmt::format("Autostart off: there was no {}", path->string());
  }

  auto text = autostart_entry_text(entry);
  if (!text) return fail(text.error());
  // Written beside the entry and renamed over it, so the session never reads half an entry.
  fs::create_directories(path->parent_path(), error);
  const fs::path partial = path->string() + ".partial";
  if (!error) {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << *text;
    file.close();
    // Stream state is checked after close so that a failed flush counts as a write error.
    if (!file) error = std::make_error_code(std::errc::io_error);
  }
  // Each step runs only while error is still clear, so the first failure is the one reported.
  if (!error) fs::rename(partial, *path, error);
  if (error) {
    // A leftover partial file is removed, and a failure to remove it does not replace the reported
    // error.
    std::error_code ignored;
    fs::remove(partial, ignored);
    return fail(fmt::format("cannot write {}: {}", path->string(), error.message()));
  }
  return fmt::format("Autostart on: {} starts {} when you log in", path->string(), entry.name);
}

}  // namespace zentimo::platform
