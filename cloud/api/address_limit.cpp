#include "cloud/api/address_limit.hpp"

namespace zentimo::cloud::api {

AddressLimit::AddressLimit(std::size_t per_window, std::int64_t window_seconds, Clock clock, std::size_t tracked)
    : per_window_(per_window), window_ms_(window_seconds * 1000), clock_(std::move(clock)), tracked_(tracked) {}

std::optional<std::int64_t> AddressLimit::take(const std::string& address) {
  const std::int64_t now = clock_();
  // Windows start in time order, so the ones that have passed, and the oldest, are at the front.
  while (!windows_.empty() &&
         (now - windows_.front().start >= window_ms_ || (windows_.size() >= tracked_ && !by_address_.contains(address)))) {
    by_address_.erase(windows_.front().address);
    windows_.pop_front();
  }
  auto found = by_address_.find(address);
  if (found == by_address_.end()) {
    windows_.push_back({address, now, 0});
    found = by_address_.emplace(windows_.back().address, std::prev(windows_.end())).first;
  }
  Window& window = *found->second;
  if (window.count >= per_window_) return (window.start + window_ms_ - now + 999) / 1000;
  ++window.count;
  return std::nullopt;
}

}  // namespace zentimo::cloud::api
