#pragma once
// The realtime channels: joins with `postgres_changes` bindings, heartbeats, token changes and
// the fan-out of committed row changes. Transport-free: a connection is a function that sends text
// and one that closes it. A change reaches a channel only when the row's owner is the channel's
// signed-in user (the row rules of the tables), the token has not expired, and a binding's table,
// event and filter match.
//
// Everything a socket can make the hub hold is bounded: channels, bindings and the bytes they keep
// per socket, the length of topics, refs and filters, refused joins before the socket is closed,
// the sockets one signed-in session may hold, and the time a socket may stay open without a
// signed-in channel (so sockets nobody signed in to cannot keep the connection slots).
#include "cloud/clock.hpp"
#include "cloud/realtime/phoenix.hpp"
#include "cloud/rest/row_store.hpp"

#include <expected>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace zentimo::cloud::realtime {

struct Viewer {
  std::string user_id;
  std::string session_id;
  std::int64_t expires_at = 0;  // seconds since the epoch
};

// Checks a token sent at join or in `access_token`: a viewer, no viewer when nobody is signed in
// (no token or the publishable key), or the reason for refusing it.
using TokenCheck = std::function<std::expected<std::optional<Viewer>, std::string>(const std::optional<std::string>&)>;

struct HubLimits {
  std::size_t channels = 100;     // per socket; the pages join one
  std::size_t bindings = 500;     // `postgres_changes` entries per socket over all its channels; the pages ask for three
  std::size_t refused_joins = 20; // per socket; the next refusal closes it (the client library retries refused joins)
  std::int64_t join_deadline_seconds = 30;  // a socket without a signed-in channel this long is closed
  std::size_t json_depth = 64;
  std::size_t text_bytes = 256;        // a topic or a filter; refs are at most 32 (the pages send short numbers)
  std::size_t retained_bytes = 64 * 1024;  // per socket: what its channels keep (topics, bindings, filters)
  std::size_t sockets_per_session = 32;    // sockets with a channel signed in with one session
};

// WebSocket close codes the hub asks for.
enum class CloseCode : std::uint16_t { policy_violation = 1008, too_big = 1009 };

class Hub {
 public:
  using ConnectionId = std::uint64_t;
  using Send = std::function<void(std::string)>;
  // Must not call back into the hub: the hub may be iterating its connections.
  using Close = std::function<void(CloseCode, std::string reason)>;

  Hub(TokenCheck check, Clock clock, HubLimits limits = {});

  ConnectionId connect(Framing framing, Send send, Close close);
  void disconnect(ConnectionId id);
  void receive(ConnectionId id, std::string_view text);
  void publish(const rest::Change& change);
  // Closes every channel watched with that session, at once: it was signed out or revoked.
  void end_session(const std::string& session_id);
  // Closes the sockets that have gone the join deadline without a signed-in channel.
  void sweep();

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
    std::size_t retained = 0;  // bytes, roughly: the topic and the bindings
  };
  struct Connection {
    ConnectionId id;
    Framing framing;
    Send send;
    Close close;
    std::map<std::string, Channel> channels;
    std::size_t bindings = 0;
    std::size_t retained = 0;
    std::size_t refused_joins = 0;
    std::vector<std::string> sessions{};  // of its signed-in channels, each once
    std::vector<std::string> users{};     // of its signed-in channels, each once
    std::optional<std::int64_t> unjoined_since{};  // ms; unset while a channel has a signed-in viewer
    bool closing = false;
  };

  void join(Connection& connection, const Frame& frame);
  void change_token(Connection& connection, const Frame& frame);
  void close_channel(Connection& connection, const std::string& topic, const std::string& reason);
  void reply(Connection& connection, const Frame& request, std::string_view status, nlohmann::json response);
  void shut(Connection& connection, CloseCode code, std::string reason);
  // After the channels changed: the join deadline, the session counts and the sockets by user.
  void channels_changed(Connection& connection);
  void drop_channel(Connection& connection, std::map<std::string, Channel>::iterator channel);
  bool session_full(const Connection& connection, const std::optional<Viewer>& viewer) const;
  bool sees(const Channel& channel, const rest::Change& change) const;

  TokenCheck check_;
  Clock clock_;
  HubLimits limits_;
  ConnectionId next_connection_ = 1;
  std::unordered_map<ConnectionId, Connection> connections_;
  std::unordered_map<std::string, std::size_t> sockets_by_session_;
  // A change visits only its owner's sockets.
  std::unordered_map<std::string, std::set<ConnectionId>> sockets_by_user_;
};

}  // namespace zentimo::cloud::realtime
