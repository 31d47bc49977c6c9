#include <string>
#include <vector>

#include "shell/startup.hpp"

// ZENTIMO_IDENTIFIER tells the installed program from the one run from the build tree.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return zentimo::shell::run(ZENTIMO_IDENTIFIER, arguments);
}
