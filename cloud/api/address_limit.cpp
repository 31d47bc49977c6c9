#include "cloud/api/address_limit.hpp"

namespace zentimo::cloud::api {

AddressLimit::AddressLimit(std::size_t per_window, std::int64_t window_seconds, Clock clock)
    : per_window_(per_window), window_ms_(window_seconds * 1000), clock_(std::move(clock)) {}

std::optional<std::int64_t> AddressLimit::take(const std::string& address) {
  const std::int64_t now = clock_();
  auto found = windows_.find(address);
  if (found != windows_.end() && now - found->second.start >= window_ms_) {
    windows_.erase(found);
    found = windows_.end();
  }
  if (found == windows_.end()) {
    if (windows_.size() >= tracked_addresses)
      std::erase_if(windows_, [&](const auto& entry) { return now - entry.second.start >= window_ms_; });
    if (windows_.size() >= tracked_addresses) return std::nullopt;
    found = windows_.emplace(address, Window{now, 0}).first;
  }
  if (found->second.count >= per_window_) return (found->second.start + window_ms_ - now + 999) / 1000;
  ++found->second.count;
  return std::nullopt;
}

}  // namespace zentimo::cloud::api
