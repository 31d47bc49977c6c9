#include <string>
#include <vector>

#include "shell/startup.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return zentimo::shell::run(arguments);
}
