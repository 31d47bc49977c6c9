/*
 * Reports a state object that was fetched before it was registered on stderr, then aborts the
 * process.
 */
#include "platform/platform.hpp"

#include <fmt/core.h>

#include <cstdlib>

namespace zentimo::platform {

void App::missing_state(const char* type_name) {
  fmt::print(stderr, "error: state object {} was never registered\n", type_name);
  std::abort();
}

}  // namespace zentimo::platform
