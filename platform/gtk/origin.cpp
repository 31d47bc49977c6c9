#include "platform/gtk/origin.hpp"

#include <algorithm>
#include <cctype>

namespace zentimo::platform::gtk {

std::string origin_of(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto authority_start = scheme_end + 3;
  auto authority_end = uri.find_first_of("/?#", authority_start);
  if (authority_end == std::string_view::npos) authority_end = uri.size();
  std::string_view authority = uri.substr(authority_start, authority_end - authority_start);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  std::string origin = std::string(uri.substr(0, scheme_end)) + "://" + std::string(authority);
  std::ranges::transform(origin, origin.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin;
}

bool origin_allowed(std::string_view uri, const std::vector<std::string>& origins) {
  const auto origin = origin_of(uri);
  return !origin.empty() && std::ranges::find(origins, origin) != origins.end();
}

}  // namespace zentimo::platform::gtk
