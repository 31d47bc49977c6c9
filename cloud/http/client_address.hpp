#pragma once
// The address a client is counted under by the per-address limits. Every loopback address is one
// client (any local process may connect from any of 127.0.0.0/8), and behind a trusted reverse
// proxy the client is the one the proxy names in X-Forwarded-For.
#include <optional>
#include <string>
#include <string_view>

namespace zentimo::cloud::http {

struct Addressing {
  bool loopback_apart = false;  // count 127.0.0.2 apart from 127.0.0.1 (tests that need many addresses)
  std::optional<std::string> trusted_proxy;
};

// The limits' key for a connection's peer address as the socket reports it.
std::string client_key(const Addressing& addressing, std::string_view peer);

// Whether the connection comes from the trusted proxy, whose connections carry many clients.
bool from_trusted_proxy(const Addressing& addressing, std::string_view peer_key);

// The client a request is from: from the trusted proxy, the last address in X-Forwarded-For (the
// one the proxy added; earlier ones are the client's own word); otherwise the peer.
std::string request_client(const Addressing& addressing, const std::string& peer_key, std::string_view forwarded_for);

}  // namespace zentimo::cloud::http
