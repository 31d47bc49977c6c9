/*
 * Builds the shell's configuration from build-time constants. The dev server address, once
 * trailing slashes are removed, decides where the pages come from and whether a second origin may
 * use the bridge.
 */
#include "shell/config.hpp"

#include <memory>

#include "shell/icons/app_icon.hpp"
#include "shell/pages/page_resolver.hpp"

namespace zentimo::shell {

std::string_view dev_server() {
  std::string_view address = ZENTIMO_DEV_SERVER;
  while (address.ends_with('/')) address.remove_suffix(1);
  return address;
}

std::string page_origin() { return std::string(dev_server().empty() ? kShellOrigin : dev_server()); }

platform::WindowConfig main_window_config() {
  platform::WindowConfig window;
  window.label = "main";
  window.url = page_origin() + "/desktop/";
  window.title = std::string(kProductName);
  window.size = kCompactTimerSize;
  window.resizable = false;
  window.visible = true;
  window.focused = true;
  return window;
}

std::vector<std::string> bridge_origins() {
  // The shell's own origin is always allowed, in development builds too.
  std::vector<std::string> origins{std::string(kShellOrigin)};
  if (!dev_server().empty()) origins.emplace_back(dev_server());
  return origins;
}

platform::ShellConfig shell_config(platform::CommandHandler invoke, std::string_view identifier) {
  platform::ShellConfig config;
  config.product_name = std::string(kProductName);
  config.identifier = std::string(identifier);
  config.icon_pngs = app_icon_pngs();
  config.windows = {main_window_config()};
  config.scheme = std::string(kScheme);
  // One PageServer is built here and shared by every copy of the serve callback.
  config.serve = [server = std::make_shared<pages::PageServer>(pages::embedded_pages())](std::string_view path) {
    return server->serve(path);
  };
  config.bridge_origins = bridge_origins();
  config.invoke = std::move(invoke);
  return config;
}

}  // namespace zentimo::shell
