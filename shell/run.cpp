/*
 * Entry point after the command line is read. A bad command line exits with 2. An autostart
 * request only writes or removes the autostart entry, without starting the shell. Otherwise the
 * shell runs, hidden when launched by autostart, and its status becomes the exit code, or 1 if it
 * cannot run.
 */
#include <fmt/core.h>

#include <cstdlib>

#include "platform/child_process.hpp"
#include "shell/assembly.hpp"
#include "shell/autostart.hpp"
#include "shell/startup.hpp"

namespace zentimo::shell {

namespace {

// Needs no display: the entry names this very program.
int turn_autostart(bool on, std::string_view identifier) {
  auto program = platform::this_program();
  if (!program) {
    fmt::print(stderr, "error: {}\n", program.error());
    return 1;
  }
  // The entry points at this program's own path, and the lambda gives the call access to the
  // environment.
  auto done = platform::set_autostart(on, autostart_entry(identifier, *program),
                                      [](const char* name) { return std::getenv(name); });
  if (!done) {
    fmt::print(stderr, "error: {}\n", done.error());
    return 1;
  }
  // On success prints the message returned by set_autostart.
  fmt::print("{}\n", *done);
  return 0;
}

}  // namespace

int run(std::string_view identifier, std::span<const std::string> arguments) {
  auto command = parse_command_line(arguments);
  if (!command) {
    fmt::print(stderr, "error: {}\n", command.error());
    return 2;
  }
  if (command->autostart) return turn_autostart(*command->autostart, identifier);

  // start_hidden is applied only when the command line says the session launched the program.
  auto status = run_shell({.identifier = identifier, .configure = command->autostarted ? &start_hidden : nullptr},
                          command->shell_arguments);
  if (!status) {
    fmt::print(stderr, "error: the shell cannot run: {}\n", status.error());
    return 1;
  }
  return *status;
}

}  // namespace zentimo::shell
