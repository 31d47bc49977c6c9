// Any text as the argument record of set_tray_state or send_idle_reminder_notification: the
// converter answers a value or its error text, and never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/bridge/args.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using zentimo::shell::bridge::Args;
  auto state = Args("set_tray_state", text).get<zentimo::tray::TrayState>("state");
  if (!state && !state.error().starts_with("invalid args `state` for command `set_tray_state`: ")) __builtin_trap();
  (void)Args("send_idle_reminder_notification", text).get<std::string>("body");
  return 0;
}
