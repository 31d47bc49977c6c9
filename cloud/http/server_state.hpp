#pragma once
// What the listener and every session of one server share on its I/O thread: the settings, the
// routes and the realtime hub, the connection limits, the write budgets and the flood warnings.
#include "cloud/api/cloud_api.hpp"
#include "cloud/http/connection_limits.hpp"
#include "cloud/http/server.hpp"
#include "cloud/http/write_budget.hpp"
#include "cloud/log.hpp"
#include "cloud/realtime/hub.hpp"

namespace zentimo::cloud::http {

// What the server still reads of a peer once it has answered and is closing the connection: enough
// for one that has finished sending, while one that keeps sending is left to its own full buffers.
inline constexpr std::size_t read_after_close_bytes = 64 * 1024;

struct ServerState {
  const ServerSettings& settings;
  api::CloudApi& api;
  realtime::Hub& hub;
  ConnectionLimits connections{settings.max_connections, settings.connections_per_address, settings.addressing};
  WriteBudget answers{settings.pending_write_bytes};
  WriteBudget realtime_queues{settings.realtime_queue_total_bytes};
  ThrottledWarning refused{"connection limit reached: refusing connections"};
  ThrottledWarning too_slow{"realtime clients too slow: dropping their connections"};
  ThrottledWarning unread{"clients not reading their answers: dropping their connections"};
};

}  // namespace zentimo::cloud::http
