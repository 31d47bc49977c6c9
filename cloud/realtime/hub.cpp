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
  Connection connection{framing, std::move(send), std::move(close), {}};
  update_deadline(connection);
  connections_.emplace(id, std::move(connection));
  return id;
}

void Hub::disconnect(ConnectionId id) { connections_.erase(id); }

void Hub::reply(Connection& connection, const Frame& request, std::string_view status, json response) {
  connection.send(encode_frame(connection.framing, {request.join_ref, request.ref, request.topic, "phx_reply",
                                                    {{"status", status}, {"response", std::move(response)}}}));
}

void Hub::shut(Connection& connection, CloseCode code, std::string reason) {
  if (connection.closing) return;
  connection.closing = true;
  connection.channels.clear();
  connection.bindings = 0;
  connection.close(code, std::move(reason));
}

void Hub::update_deadline(Connection& connection) const {
  const bool signed_in = std::ranges::any_of(connection.channels, [](const auto& entry) { return entry.second.viewer.has_value(); });
  if (signed_in)
    connection.unjoined_since.reset();
  else if (!connection.unjoined_since)
    connection.unjoined_since = clock_();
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

  if (frame->topic == "phoenix") {
    if (frame->event == "heartbeat") reply(connection, *frame, "ok", json::object());
    return;
  }
  if (frame->event == "phx_join") return join(connection, *frame);
  const auto channel = connection.channels.find(frame->topic);
  if (channel == connection.channels.end()) return;
  if (frame->event == "phx_leave") {
    connection.bindings -= channel->second.bindings.size();
    connection.channels.erase(channel);
    update_deadline(connection);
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

  Channel channel{frame.join_ref, {}, std::move(*viewer)};
  json answered = json::array();
  for (const auto& entry : requested) {
    const auto text = [&](const char* key) {
      return entry.is_object() && entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>() : std::string();
    };
    const std::string event = text("event");
    const rest::Table* table = rest::find_table(text("table"));
    const auto invalid = [&] {
      refuse(fmt::format("Unable to subscribe to changes with given parameters: {}", entry.dump()));
    };
    if (text("schema") != "public" || !table || (event != "*" && event != "INSERT" && event != "UPDATE" && event != "DELETE"))
      return invalid();
    // Numbered within the channel: the client matches ids only among the channel's own bindings.
    Binding binding{static_cast<int>(first_binding_id + channel.bindings.size()), event, table, std::nullopt};
    if (const std::string filter = text("filter"); !filter.empty()) {
      const auto equals = filter.find("=eq.");
      const rest::Column* column = equals == std::string::npos ? nullptr : table->column(filter.substr(0, equals));
      if (!column) return invalid();
      auto value = rest::column_value_from_text(*table, *column, std::string_view(filter).substr(equals + 4),
                                                limits_.json_depth);
      if (!value) return invalid();
      binding.filter = rest::Filter{column, std::move(*value)};
    }
    json echoed = entry;
    echoed["id"] = binding.id;
    answered.push_back(std::move(echoed));
    channel.bindings.push_back(std::move(binding));
  }
  connection.bindings = bindings;
  connection.channels.insert_or_assign(frame.topic, std::move(channel));
  update_deadline(connection);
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
  connection.channels.at(frame.topic).viewer = std::move(*viewer);
  update_deadline(connection);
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
  connection.bindings -= channel->second.bindings.size();
  connection.channels.erase(channel);
  update_deadline(connection);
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
  json columns = json::array();
  for (const auto& column : change.table->columns)
    columns.push_back({{"name", column.name}, {"type", short_type_name(column.type)}});
  json data = {
      {"schema", "public"},     {"table", change.table->name}, {"commit_timestamp", change.commit_timestamp},
      {"type", change.type},    {"columns", std::move(columns)}, {"record", change.record},
      {"old_record", nullptr},  {"errors", nullptr},
  };
  for (auto& [id, connection] : connections_) {
    for (const auto& [topic, channel] : connection.channels) {
      if (!sees(channel, change)) continue;
      json ids = json::array();
      for (const auto& binding : channel.bindings) {
        if (binding.table != change.table || (binding.event != "*" && binding.event != change.type)) continue;
        if (binding.filter && !rest::matches(change.record, {*binding.filter})) continue;
        ids.push_back(binding.id);
      }
      if (ids.empty()) continue;
      connection.send(encode_frame(connection.framing,
                                   {nullptr, nullptr, topic, "postgres_changes", {{"ids", std::move(ids)}, {"data", data}}}));
    }
  }
}

}  // namespace zentimo::cloud::realtime
