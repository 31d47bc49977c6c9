#pragma once
// The network side: one Asio thread serving HTTP/1.1 with keep-alive, the realtime WebSocket and
// the built pages. The listener admits connections within the limits in all and per client
// address; every session does its own asynchronous I/O under timeouts, and what waits to be
// written to clients is bounded, so a client that stops reading stalls nobody else.
#include "cloud/api/cloud_api.hpp"
#include "cloud/http/client_address.hpp"
#include "cloud/realtime/hub.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace zentimo::cloud::http {

struct ServerSettings {
  std::string address = "127.0.0.1";
  std::uint16_t port = 54321;
  std::optional<std::filesystem::path> pages;
  std::size_t body_limit = 1024 * 1024;
  std::chrono::seconds io_timeout{30};  // to read one request or write one answer, and keep-alive idle
  std::size_t max_connections = 1024;
  std::size_t connections_per_address = 64;  // the trusted proxy's connections are not limited per address
  Addressing addressing;
  std::size_t realtime_message_bytes = 64 * 1024;      // one received, refused before it is read
  std::size_t realtime_queue_bytes = 8 * 1024 * 1024;  // per realtime socket, waiting to be sent
  // Server-wide, waiting to be sent: the connections holding the most are closed past these.
  std::size_t realtime_queue_total_bytes = 24 * 1024 * 1024;
  std::size_t pending_write_bytes = 24 * 1024 * 1024;  // HTTP answers
};

// Serves until SIGINT or SIGTERM. `on_listening` gets the bound port (useful with port 0).
void serve(const ServerSettings& settings, api::CloudApi& api, realtime::Hub& hub,
           const std::function<void(std::uint16_t)>& on_listening);

}  // namespace zentimo::cloud::http
