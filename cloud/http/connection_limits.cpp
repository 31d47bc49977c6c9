/*
 * Admission checks the overall count before the per-address one, and the trusted proxy is exempt
 * only from the per-address count. A Slot raises both counts when it is built and lowers them
 * exactly once. An address entry is erased at zero, so the map holds only addresses with live
 * connections.
 */
#include "cloud/http/connection_limits.hpp"

#include <utility>

namespace zentimo::cloud::http {

bool ConnectionLimits::admits(const std::string& address) const {
  if (connections_ >= max_connections_) return false;
  const auto found = by_address_.find(address);
  return found == by_address_.end() || found->second < per_address_ || from_trusted_proxy(addressing_, address);
}

ConnectionLimits::Slot::Slot(ConnectionLimits& limits, std::string address)
    : limits_(limits), address_(std::move(address)) {
  ++limits_.connections_;
  ++limits_.by_address_[address_];
}

void ConnectionLimits::Slot::release() {
  if (std::exchange(released_, true)) return;
  --limits_.connections_;
  const auto found = limits_.by_address_.find(address_);
  if (--found->second == 0) limits_.by_address_.erase(found);
}

}  // namespace zentimo::cloud::http
