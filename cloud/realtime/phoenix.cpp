#include "cloud/realtime/phoenix.hpp"

namespace zentimo::cloud::realtime {

using nlohmann::json;

namespace {
bool is_ref(const json& value) { return value.is_null() || value.is_string(); }
}  // namespace

std::expected<Frame, JsonProblem> decode_frame(Framing framing, std::string_view text, std::size_t max_depth) {
  auto document = parse_untrusted(text, max_depth);
  if (!document) return std::unexpected(document.error());
  json& parsed = *document;
  const auto invalid = std::unexpected(JsonProblem::invalid);
  Frame frame;
  if (framing == Framing::v2) {
    if (!parsed.is_array() || parsed.size() != 5 || !parsed[2].is_string() || !parsed[3].is_string()) return invalid;
    frame = {std::move(parsed[0]), std::move(parsed[1]), parsed[2].get<std::string>(), parsed[3].get<std::string>(),
             std::move(parsed[4])};
  } else {
    if (!parsed.is_object() || !parsed.contains("topic") || !parsed["topic"].is_string() || !parsed.contains("event") ||
        !parsed["event"].is_string())
      return invalid;
    frame = {parsed.value("join_ref", json(nullptr)), parsed.value("ref", json(nullptr)), parsed["topic"].get<std::string>(),
             parsed["event"].get<std::string>(), parsed.value("payload", json::object())};
  }
  if (!is_ref(frame.join_ref) || !is_ref(frame.ref) || !frame.payload.is_object()) return invalid;
  return frame;
}

std::string encode_frame(Framing framing, const Frame& frame) {
  const json document = framing == Framing::v2 ? json::array({frame.join_ref, frame.ref, frame.topic, frame.event, frame.payload})
                                               : json{{"join_ref", frame.join_ref},
                                                      {"ref", frame.ref},
                                                      {"topic", frame.topic},
                                                      {"event", frame.event},
                                                      {"payload", frame.payload}};
  return frame_text(document);
}

// Object keys are serialised in sorted order, so the payload's "data" comes before "ids", and in
// vsn 1.0.0 the frame's keys run event, join_ref, payload, ref, topic.
std::string encode_change_frame(Framing framing, std::string_view topic, const json& ids, std::string_view data) {
  const std::string topic_text = frame_text(topic);
  const std::string ids_text = frame_text(ids);
  std::string text;
  text.reserve(data.size() + topic_text.size() + ids_text.size() + 96);
  const auto payload = [&] { text.append(R"({"data":)").append(data).append(R"(,"ids":)").append(ids_text).append("}"); };
  if (framing == Framing::v2) {
    text.append("[null,null,").append(topic_text).append(R"(,"postgres_changes",)");
    payload();
    text.append("]");
  } else {
    text.append(R"({"event":"postgres_changes","join_ref":null,"payload":)");
    payload();
    text.append(R"(,"ref":null,"topic":)").append(topic_text).append("}");
  }
  return text;
}

// A reason may quote a cut-off part of what the client sent.
std::string frame_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace zentimo::cloud::realtime
