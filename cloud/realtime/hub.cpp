#include "cloud/realtime/hub.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace zentimo::cloud::realtime {

using nlohmann::json;

namespace {

std::string_view short_type_name(rest::ColumnType type) {
  switch (type) {
    case rest::ColumnType::uuid: return "uuid";
    case rest::ColumnType::text: return "text";
    case rest::ColumnType::numeric: return "numeric";
    case rest::ColumnType::boolean: return "bool";
    case rest::ColumnType::timestamptz: return "timestamptz";
    case rest::ColumnType::jsonb: return "jsonb";
  }
  return "text";
}

constexpr std::size_t first_binding_id = 1000;
constexpr std::size_t max_ref_bytes = 32;

std::optional<std::string> token_of(const json& payload) {
  const auto found = payload.find("access_token");
  if (found == payload.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

Hub::Hub(TokenCheck check, Clock clock, HubLimits limits)
    : check_(std::move(check)), clock_(std::move(clock)), limits_(limits) {}

Hub::ConnectionId Hub::connect(Framing framing, Send send, Close close) {
  const ConnectionId id = next_connection_++;
  Connection connection{id, framing, std::move(send), std::move(close), {}};
  channels_changed(connection);
  connections_.emplace(id, std::move(connection));
  return id;
}

void Hub::disconnect(ConnectionId id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  found->second.channels.clear();
  channels_changed(found->second);
  connections_.erase(found);
}

void Hub::reply(Connection& connection, const Frame& request, std::string_view status, json response) {
  connection.send(encode_frame(connection.framing, {request.join_ref, request.ref, request.topic, "phx_reply",
                                                    {{"status", status}, {"response", std::move(response)}}}));
}

void Hub::shut(Connection& connection, CloseCode code, std::string reason) {
  if (connection.closing) return;
  connection.closing = true;
  connection.channels.clear();
  connection.bindings = 0;
  connection.retained = 0;
  channels_changed(connection);
  connection.close(code, std::move(reason));
}

void Hub::channels_changed(Connection& connection) {
  const auto distinct = [&](std::string Viewer::*field) {
    std::vector<std::string> values;
    for (const auto& [topic, channel] : connection.channels)
      if (channel.viewer && std::ranges::find(values, (*channel.viewer).*field) == values.end())
        values.push_back((*channel.viewer).*field);
    return values;
  };
  std::vector<std::string> sessions = distinct(&Viewer::session_id);
  for (const auto& session : connection.sessions) {
    if (std::ranges::find(sessions, session) != sessions.end()) continue;
    const auto count = sockets_by_session_.find(session);
    if (--count->second == 0) sockets_by_session_.erase(count);
  }
  for (const auto& session : sessions)
    if (std::ranges::find(connection.sessions, session) == connection.sessions.end()) ++sockets_by_session_[session];
  connection.sessions = std::move(sessions);

  std::vector<std::string> users = distinct(&Viewer::user_id);
  for (const auto& user : connection.users) {
    if (std::ranges::find(users, user) != users.end()) continue;
    const auto sockets = sockets_by_user_.find(user);
    sockets->second.erase(connection.id);
    if (sockets->second.empty()) sockets_by_user_.erase(sockets);
  }
  for (const auto& user : users) sockets_by_user_[user].insert(connection.id);
  connection.users = std::move(users);

  if (!connection.sessions.empty())
    connection.unjoined_since.reset();
  else if (!connection.unjoined_since)
    connection.unjoined_since = clock_();
}

bool Hub::session_full(const Connection& connection, const std::optional<Viewer>& viewer) const {
  if (!viewer || std::ranges::find(connection.sessions, viewer->session_id) != connection.sessions.end()) return false;
  const auto count = sockets_by_session_.find(viewer->session_id);
  return count != sockets_by_session_.end() && count->second >= limits_.sockets_per_session;
}

void Hub::drop_channel(Connection& connection, std::map<std::string, Channel>::iterator channel) {
  connection.bindings -= channel->second.bindings.size();
  connection.retained -= channel->second.retained;
  connection.channels.erase(channel);
  channels_changed(connection);
}

void Hub::receive(ConnectionId id, std::string_view text) {
  const auto found = connections_.find(id);
  if (found == connections_.end() || found->second.closing) return;
  Connection& connection = found->second;
  const auto frame = decode_frame(connection.framing, text, limits_.json_depth);
  // A frame that cannot be read has no ref to answer to.
  if (!frame) {
    if (frame.error() == JsonProblem::too_deep)
      return shut(connection, CloseCode::too_big, too_deep_message(limits_.json_depth));
    return shut(connection, CloseCode::policy_violation, "Invalid message");
  }
  const auto long_ref = [](const json& ref) { return ref.is_string() && ref.get_ref<const std::string&>().size() > max_ref_bytes; };
  if (frame->topic.size() > limits_.text_bytes || long_ref(frame->join_ref) || long_ref(frame->ref))
    return shut(connection, CloseCode::policy_violation, "Topic or ref too long");

  if (frame->topic == "phoenix") {
    if (frame->event == "heartbeat") reply(connection, *frame, "ok", json::object());
    return;
  }
  if (frame->event == "phx_join") return join(connection, *frame);
  const auto channel = connection.channels.find(frame->topic);
  if (channel == connection.channels.end()) return;
  if (frame->event == "phx_leave") {
    drop_channel(connection, channel);
    reply(connection, *frame, "ok", json::object());
  } else if (frame->event == "access_token") {
    change_token(connection, *frame);
  }
}

void Hub::join(Connection& connection, const Frame& frame) {
  const auto refuse = [&](std::string reason) {
    reply(connection, frame, "error", {{"reason", std::move(reason)}});
    if (++connection.refused_joins > limits_.refused_joins)
      shut(connection, CloseCode::policy_violation, "Too many refused joins");
  };
  if (!frame.topic.starts_with("realtime:")) return refuse("Topic must start with realtime:");

  const json config = frame.payload.value("config", json::object());
  const json requested = config.is_object() ? config.value("postgres_changes", json::array()) : json::array();
  if (!requested.is_array()) return refuse("postgres_changes must be a list");
  // A join again on a joined topic replaces that channel.
  const auto existing = connection.channels.find(frame.topic);
  const bool rejoin = existing != connection.channels.end();
  if (!rejoin && connection.channels.size() >= limits_.channels)
    return refuse(fmt::format("Too many channels on this connection (at most {})", limits_.channels));
  const std::size_t bindings = connection.bindings - (rejoin ? existing->second.bindings.size() : 0) + requested.size();
  if (bindings > limits_.bindings)
    return refuse(fmt::format("Too many bindings on this connection (at most {})", limits_.bindings));

  auto viewer = check_(token_of(frame.payload));
  if (!viewer) return refuse(viewer.error());
  if (session_full(connection, *viewer))
    return refuse(fmt::format("Too many sockets for this session (at most {})", limits_.sockets_per_session));

  Channel channel{frame.join_ref, {}, std::move(*viewer), frame.topic.size() + max_ref_bytes};
  json answered = json::array();
  for (const auto& entry : requested) {
    const auto text = [&](const char* key) {
      return entry.is_object() && entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>() : std::string();
    };
    const std::string event = text("event");
    const rest::Table* table = rest::find_table(text("table"));
    const auto invalid = [&] {
      std::string shown = entry.dump(-1, ' ', false, json::error_handler_t::replace);
      if (shown.size() > limits_.text_bytes) shown = shown.substr(0, limits_.text_bytes) + "...";
      refuse(fmt::format("Unable to subscribe to changes with given parameters: {}", shown));
    };
    if (text("schema") != "public" || !table || (event != "*" && event != "INSERT" && event != "UPDATE" && event != "DELETE"))
      return invalid();
    // Numbered within the channel: the client matches ids only among the channel's own bindings.
    Binding binding{static_cast<int>(first_binding_id + channel.bindings.size()), event, table, std::nullopt};
    const std::string filter = text("filter");
    if (filter.size() > limits_.text_bytes) return invalid();
    if (!filter.empty()) {
      const auto equals = filter.find("=eq.");
      const rest::Column* column = equals == std::string::npos ? nullptr : table->column(filter.substr(0, equals));
      // Filters name a row's key, owner or another plain column: a document is no filter.
      if (!column || column->type == rest::ColumnType::jsonb) return invalid();
      auto value = rest::column_value_from_text(*table, *column, std::string_view(filter).substr(equals + 4),
                                                limits_.json_depth);
      if (!value) return invalid();
      binding.filter = rest::Filter{column, std::move(*value)};
    }
    json echoed = entry;
    echoed["id"] = binding.id;
    answered.push_back(std::move(echoed));
    channel.retained += sizeof(Binding) + filter.size();
    channel.bindings.push_back(std::move(binding));
  }
  const std::size_t retained = connection.retained - (rejoin ? existing->second.retained : 0) + channel.retained;
  if (retained > limits_.retained_bytes)
    return refuse(fmt::format("Too much kept for this connection (at most {} bytes)", limits_.retained_bytes));
  connection.bindings = bindings;
  connection.retained = retained;
  connection.channels.insert_or_assign(frame.topic, std::move(channel));
  channels_changed(connection);
  reply(connection, frame, "ok", {{"postgres_changes", std::move(answered)}});
  if (!requested.empty()) {
    connection.send(encode_frame(connection.framing,
                                 {frame.join_ref, nullptr, frame.topic, "system",
                                  {{"channel", frame.topic.substr(9)},
                                   {"extension", "postgres_changes"},
                                   {"message", "Subscribed to PostgreSQL"},
                                   {"status", "ok"}}}));
  }
}

void Hub::change_token(Connection& connection, const Frame& frame) {
  auto viewer = check_(token_of(frame.payload));
  if (!viewer) return close_channel(connection, frame.topic, viewer.error());
  if (session_full(connection, *viewer)) return close_channel(connection, frame.topic, "Too many sockets for this session");
  connection.channels.at(frame.topic).viewer = std::move(*viewer);
  channels_changed(connection);
}

// No more changes for whoever held the channel; the client sees the channel error and close.
void Hub::close_channel(Connection& connection, const std::string& topic, const std::string& reason) {
  const auto channel = connection.channels.find(topic);
  const json join_ref = channel->second.join_ref;
  connection.send(encode_frame(connection.framing, {join_ref, nullptr, topic, "system",
                                                    {{"channel", topic.substr(9)},
                                                     {"extension", "system"},
                                                     {"message", reason},
                                                     {"status", "error"}}}));
  connection.send(encode_frame(connection.framing, {join_ref, join_ref, topic, "phx_close", json::object()}));
  drop_channel(connection, channel);
}

void Hub::end_session(const std::string& session_id) {
  for (auto& [id, connection] : connections_) {
    std::vector<std::string> ended;
    for (const auto& [topic, channel] : connection.channels)
      if (channel.viewer && channel.viewer->session_id == session_id) ended.push_back(topic);
    for (const auto& topic : ended) close_channel(connection, topic, "Session has ended");
  }
}

void Hub::sweep() {
  const std::int64_t now = clock_();
  for (auto& [id, connection] : connections_) {
    if (connection.unjoined_since && now - *connection.unjoined_since >= limits_.join_deadline_seconds * 1000)
      shut(connection, CloseCode::policy_violation, "No channel joined in time");
  }
}

bool Hub::sees(const Channel& channel, const rest::Change& change) const {
  if (!channel.viewer || channel.viewer->expires_at <= clock_() / 1000) return false;
  const auto owner = change.record.find("owner_user_id");
  return owner != change.record.end() && *owner == channel.viewer->user_id;
}

void Hub::publish(const rest::Change& change) {
  const auto owner = change.record.find("owner_user_id");
  if (owner == change.record.end() || !owner->is_string()) return;
  const auto sockets = sockets_by_user_.find(owner->get_ref<const std::string&>());
  if (sockets == sockets_by_user_.end()) return;
  json columns = json::array();
  for (const auto& column : change.table->columns)
    columns.push_back({{"name", column.name}, {"type", short_type_name(column.type)}});
  // The record goes in as it was stored rather than printed again; the members keep the order in
  // which the whole object would print.
  std::string data = frame_text({{"columns", std::move(columns)},
                                 {"commit_timestamp", change.commit_timestamp},
                                 {"errors", nullptr},
                                 {"old_record", nullptr}});
  data.back() = ',';
  data.append(R"("record":)").append(change.record_text).append(",");
  data.append(std::string_view(frame_text({{"schema", "public"}, {"table", change.table->name}, {"type", change.type}})).substr(1));
  for (const ConnectionId id : sockets->second) {
    Connection& connection = connections_.at(id);
    for (const auto& [topic, channel] : connection.channels) {
      if (!sees(channel, change)) continue;
      json ids = json::array();
      for (const auto& binding : channel.bindings) {
        if (binding.table != change.table || (binding.event != "*" && binding.event != change.type)) continue;
        if (binding.filter && !rest::matches(change.record, {*binding.filter})) continue;
        ids.push_back(binding.id);
      }
      if (ids.empty()) continue;
      connection.send(encode_change_frame(connection.framing, topic, ids, data));
    }
  }
}

}  // namespace zentimo::cloud::realtime
