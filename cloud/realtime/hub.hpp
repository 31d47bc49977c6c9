#pragma once
// The realtime channels: joins with `postgres_changes` bindings, heartbeats, token changes and
// the fan-out of committed row changes. Transport-free: a connection is a function that sends text.
// A change reaches a channel only when the row's owner is the channel's signed-in user (the row
// rules of the tables), the token has not expired, and a binding's table, event and filter match.
#include "cloud/clock.hpp"
#include "cloud/realtime/phoenix.hpp"
#include "cloud/rest/row_store.hpp"

#include <expected>
#include <functional>
#include <map>
#include <unordered_map>

namespace zentimo::cloud::realtime {

struct Viewer {
  std::string user_id;
  std::int64_t expires_at = 0;  // seconds since the epoch
};

// Checks a token sent at join or in `access_token`: a viewer, no viewer when nobody is signed in
// (no token or the publishable key), or the reason for refusing it.
using TokenCheck = std::function<std::expected<std::optional<Viewer>, std::string>(const std::optional<std::string>&)>;

class Hub {
 public:
  using ConnectionId = std::uint64_t;
  using Send = std::function<void(std::string)>;

  Hub(TokenCheck check, Clock clock);

  ConnectionId connect(Framing framing, Send send);
  void disconnect(ConnectionId id);
  void receive(ConnectionId id, std::string_view text);
  void publish(const rest::Change& change);

 private:
  struct Binding {
    int id;
    std::string event;  // "*", "INSERT", "UPDATE" or "DELETE"
    const rest::Table* table;
    std::optional<rest::Filter> filter;
  };
  struct Channel {
    nlohmann::json join_ref;
    std::vector<Binding> bindings;
    std::optional<Viewer> viewer;
  };
  struct Connection {
    Framing framing;
    Send send;
    std::map<std::string, Channel> channels;
  };

  void join(Connection& connection, const Frame& frame);
  void change_token(Connection& connection, const Frame& frame);
  void reply(Connection& connection, const Frame& request, std::string_view status, nlohmann::json response);
  bool sees(const Channel& channel, const rest::Change& change) const;

  TokenCheck check_;
  Clock clock_;
  ConnectionId next_connection_ = 1;
  int next_binding_ = 1000;
  std::unordered_map<ConnectionId, Connection> connections_;
};

}  // namespace zentimo::cloud::realtime
