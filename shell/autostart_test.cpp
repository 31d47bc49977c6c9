#include "shell/autostart.hpp"

#include <gtest/gtest.h>

namespace zentimo::shell {
namespace {

constexpr std::string_view kId = "org.example.App";

TEST(CommandLine, AutostartStandsAloneAndTheRestGoesToTheShell) {
  using Args = std::vector<std::string>;
  struct Case {
    Args arguments;
    std::optional<bool> autostart;
    bool autostarted;
    Args shell_arguments;
  };
  const Case cases[] = {
      {{}, std::nullopt, false, {}},
      {{"--autostarted"}, std::nullopt, true, {}},
      {{"--quit"}, std::nullopt, false, {"--quit"}},
      {{"--display", ":1", "--autostarted"}, std::nullopt, true, {"--display", ":1"}},
      {{"--autostart", "on"}, true, false, {}},
      {{"--autostart", "off"}, false, false, {}},
      {{"--autostart=on"}, true, false, {}},
      {{"--autostart=off"}, false, false, {}},
  };
  for (const auto& c : cases) {
    auto command = parse_command_line(c.arguments);
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(command->autostart, c.autostart);
    EXPECT_EQ(command->autostarted, c.autostarted);
    EXPECT_EQ(command->shell_arguments, c.shell_arguments);
  }

  const std::pair<Args, std::string_view> refused[] = {
      {{"--autostart"}, "--autostart takes on or off"},
      {{"--autostart", "maybe"}, "--autostart takes on or off, not \"maybe\""},
      {{"--autostart="}, "--autostart takes on or off, not \"\""},
      {{"--autostart", "ON"}, "--autostart takes on or off, not \"ON\""},
      {{"--autostart", "on", "--quit"}, "--autostart goes alone, without other arguments"},
      {{"--autostarted", "--autostart=off"}, "--autostart goes alone, without other arguments"},
      {{"--autostart", "off", "--autostart", "on"}, "--autostart goes alone, without other arguments"},
  };
  for (const auto& [arguments, error] : refused) {
    auto command = parse_command_line(arguments);
    ASSERT_FALSE(command) << arguments.front();
    EXPECT_EQ(command.error(), error);
  }
}

TEST(Autostart, TheEntryRunsThisProgramMarkedAsAutostarted) {
  auto entry = platform::autostart_entry_text(autostart_entry(kId, "/usr/bin/zentimo"));
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(*entry,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Zentimo\n"
            "Comment=Starts Zentimo in the tray when you log in\n"
            "Exec=/usr/bin/zentimo --autostarted\n"
            "Icon=org.example.App\n"
            "Terminal=false\n");
}

}  // namespace
}  // namespace zentimo::shell
