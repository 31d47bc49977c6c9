#pragma once
// Requests per client address in fixed windows, for the routes worth guessing at. Addresses whose
// window has passed are forgotten, and at most `tracked_addresses` are held at once: a flood of
// addresses pushes out the oldest windows, so every new address is still counted.
#include "cloud/clock.hpp"

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zentimo::cloud::api {

class AddressLimit {
 public:
  static constexpr std::size_t tracked_addresses = 65536;

  AddressLimit(std::size_t per_window, std::int64_t window_seconds, Clock clock,
               std::size_t tracked = tracked_addresses);

  // Counts a request: nullopt when it may go ahead, else the seconds until the address may ask again.
  std::optional<std::int64_t> take(const std::string& address);

 private:
  struct Window {
    std::string address;
    std::int64_t start;  // ms
    std::size_t count;
  };

  std::size_t per_window_;
  std::int64_t window_ms_;
  Clock clock_;
  std::size_t tracked_;
  std::list<Window> windows_;  // oldest start first
  std::unordered_map<std::string_view, std::list<Window>::iterator> by_address_;
};

}  // namespace zentimo::cloud::api
