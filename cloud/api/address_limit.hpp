#pragma once
// Requests per client address in fixed windows, for the routes worth guessing at. Addresses whose
// window has passed are forgotten, and at most `tracked_addresses` are held at once, so a flood of
// addresses cannot grow it without end (past that, new addresses go uncounted until windows pass).
#include "cloud/clock.hpp"

#include <optional>
#include <string>
#include <unordered_map>

namespace zentimo::cloud::api {

class AddressLimit {
 public:
  static constexpr std::size_t tracked_addresses = 65536;

  AddressLimit(std::size_t per_window, std::int64_t window_seconds, Clock clock);

  // Counts a request: nullopt when it may go ahead, else the seconds until the address may ask again.
  std::optional<std::int64_t> take(const std::string& address);

 private:
  struct Window {
    std::int64_t start;  // ms
    std::size_t count;
  };

  std::size_t per_window_;
  std::int64_t window_ms_;
  Clock clock_;
  std::unordered_map<std::string, Window> windows_;
};

}  // namespace zentimo::cloud::api
