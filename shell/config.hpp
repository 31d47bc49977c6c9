#pragma once
// The application's identity, its one window and who may use the bridge. Build-time settings only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace zentimo::shell {

inline constexpr std::string_view kProductName = "Zentimo";
inline constexpr std::string_view kVersion = ZENTIMO_VERSION;
// The application identifier, also its D-Bus name and the name of its desktop entry and icon. The
// program run from the build tree goes by this name with ".Devel" added (shell/CMakeLists.txt), so it
// never hands over to an installed copy.
inline constexpr std::string_view kIdentifier = ZENTIMO_APP_ID;
inline constexpr std::string_view kDescription = "Zentimo desktop shell";
inline constexpr std::string_view kAuthors = "Brakwell";

inline constexpr std::string_view kScheme = "shell";
inline constexpr std::string_view kShellOrigin = "shell://localhost";
inline constexpr platform::LogicalSize kCompactTimerSize{420, 760};

// Empty in release builds; a development build loads its pages from this server instead.
std::string_view dev_server();

// The origin the pages come from: the dev server when one is set, else the shell's own.
std::string page_origin();

platform::WindowConfig main_window_config();

// The shell's own origin, and the dev server's in development builds.
std::vector<std::string> bridge_origins();

// Everything the window shell needs: identity, the window, the embedded pages and the bridge.
platform::ShellConfig shell_config(platform::CommandHandler invoke, std::string_view identifier = kIdentifier);

}  // namespace zentimo::shell
