#pragma once
// Origins ("scheme://host[:port]") of page addresses, for the bridge's access rule.
#include <string>
#include <string_view>
#include <vector>

namespace zentimo::platform::gtk {

// The origin of an absolute URI, lower-cased scheme and host; empty when it has none.
std::string origin_of(std::string_view uri);

bool origin_allowed(std::string_view uri, const std::vector<std::string>& origins);

}  // namespace zentimo::platform::gtk
