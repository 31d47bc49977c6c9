#include "cloud/realtime/hub.hpp"

#include <fmt/core.h>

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

std::optional<std::string> token_of(const json& payload) {
  const auto found = payload.find("access_token");
  if (found == payload.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

Hub::Hub(TokenCheck check, Clock clock) : check_(std::move(check)), clock_(std::move(clock)) {}

Hub::ConnectionId Hub::connect(Framing framing, Send send) {
  const ConnectionId id = next_connection_++;
  connections_.emplace(id, Connection{framing, std::move(send), {}});
  return id;
}

void Hub::disconnect(ConnectionId id) { connections_.erase(id); }

void Hub::reply(Connection& connection, const Frame& request, std::string_view status, json response) {
  connection.send(encode_frame(connection.framing, {request.join_ref, request.ref, request.topic, "phx_reply",
                                                    {{"status", status}, {"response", std::move(response)}}}));
}

void Hub::receive(ConnectionId id, std::string_view text) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  const auto frame = decode_frame(connection.framing, text);
  if (!frame) return;

  if (frame->topic == "phoenix") {
    if (frame->event == "heartbeat") reply(connection, *frame, "ok", json::object());
    return;
  }
  if (frame->event == "phx_join") return join(connection, *frame);
  const auto channel = connection.channels.find(frame->topic);
  if (channel == connection.channels.end()) return;
  if (frame->event == "phx_leave") {
    connection.channels.erase(channel);
    reply(connection, *frame, "ok", json::object());
  } else if (frame->event == "access_token") {
    change_token(connection, *frame);
  }
}

void Hub::join(Connection& connection, const Frame& frame) {
  const auto refuse = [&](std::string reason) { reply(connection, frame, "error", {{"reason", std::move(reason)}}); };
  if (!frame.topic.starts_with("realtime:")) return refuse("Topic must start with realtime:");

  auto viewer = check_(token_of(frame.payload));
  if (!viewer) return refuse(viewer.error());

  const json config = frame.payload.value("config", json::object());
  const json requested = config.is_object() ? config.value("postgres_changes", json::array()) : json::array();
  if (!requested.is_array()) return refuse("postgres_changes must be a list");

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
    Binding binding{next_binding_++, event, table, std::nullopt};
    if (const std::string filter = text("filter"); !filter.empty()) {
      const auto equals = filter.find("=eq.");
      const rest::Column* column = equals == std::string::npos ? nullptr : table->column(filter.substr(0, equals));
      if (!column) return invalid();
      auto value = rest::column_value_from_text(*table, *column, std::string_view(filter).substr(equals + 4));
      if (!value) return invalid();
      binding.filter = rest::Filter{column, std::move(*value)};
    }
    json echoed = entry;
    echoed["id"] = binding.id;
    answered.push_back(std::move(echoed));
    channel.bindings.push_back(std::move(binding));
  }
  connection.channels.insert_or_assign(frame.topic, std::move(channel));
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
  auto& channel = connection.channels.at(frame.topic);
  auto viewer = check_(token_of(frame.payload));
  if (viewer) {
    channel.viewer = std::move(*viewer);
    return;
  }
  // A refused token closes the channel: no more changes for whoever held it.
  const json join_ref = channel.join_ref;
  connection.send(encode_frame(connection.framing, {join_ref, nullptr, frame.topic, "system",
                                                    {{"channel", frame.topic.substr(9)},
                                                     {"extension", "system"},
                                                     {"message", viewer.error()},
                                                     {"status", "error"}}}));
  connection.send(encode_frame(connection.framing, {join_ref, join_ref, frame.topic, "phx_close", json::object()}));
  connection.channels.erase(frame.topic);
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
