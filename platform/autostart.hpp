#pragma once
// Starting with the desktop session: the XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop, where ~/.config stands in for a variable that is
// unset, empty or not absolute.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace zentimo::platform {

// Reads an environment variable; null when it is not set.
using Getenv = std::function<const char*(const char*)>;

struct AutostartEntry {
  std::string_view name;        // as the session's settings list it
  std::string_view identifier;  // the entry's file name and its icon
  std::filesystem::path program;
  std::string_view argument;  // the program's one argument, telling it how it was started
};

Result<std::filesystem::path> autostart_entry_path(const Getenv& getenv, std::string_view identifier);

// The entry's text.
Result<std::string> autostart_entry_text(const AutostartEntry& entry);

// Writes (replacing) or removes the entry; answers what it did as a line for the user.
Result<std::string> set_autostart(bool on, const AutostartEntry& entry, const Getenv& getenv);

}  // namespace zentimo::platform
