#pragma once
// Open connections, counted in all and per client address: a connection the limits do not admit
// is closed unanswered, since answering would mean reading on a slot there is no room for.
#include "cloud/http/client_address.hpp"

#include <cstddef>
#include <string>
#include <unordered_map>

namespace zentimo::cloud::http {

class ConnectionLimits {
 public:
  // `addressing` outlives the limits. The trusted proxy's connections are not limited per address.
  ConnectionLimits(std::size_t max_connections, std::size_t per_address, const Addressing& addressing)
      : max_connections_(max_connections), per_address_(per_address), addressing_(addressing) {}

  // Whether a new connection of the client (its limits key) may open now.
  bool admits(const std::string& address) const;

  // Counts a live connection while it lives, or until its socket is closed.
  class Slot {
   public:
    Slot(ConnectionLimits& limits, std::string address);
    ~Slot() { release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    const std::string& address() const { return address_; }
    // The socket is closed: the peer may already be connecting again.
    void release();

   private:
    ConnectionLimits& limits_;
    std::string address_;
    bool released_ = false;
  };

 private:
  std::size_t max_connections_;
  std::size_t per_address_;
  const Addressing& addressing_;
  std::size_t connections_ = 0;
  std::unordered_map<std::string, std::size_t> by_address_;
};

}  // namespace zentimo::cloud::http
