#pragma once
// Phoenix channel frames. vsn 2.0.0: JSON arrays [join_ref, ref, topic, event, payload];
// vsn 1.0.0: objects {join_ref, ref, topic, event, payload}. Refs are number strings or null.
#include "cloud/untrusted_json.hpp"

#include <string>

namespace zentimo::cloud::realtime {

enum class Framing { v1, v2 };

struct Frame {
  nlohmann::json join_ref;  // string or null
  nlohmann::json ref;       // string or null
  std::string topic;
  std::string event;
  nlohmann::json payload;
};

// `invalid` also when the text is JSON but no frame.
std::expected<Frame, JsonProblem> decode_frame(Framing framing, std::string_view text, std::size_t max_depth);
std::string encode_frame(Framing framing, const Frame& frame);
// The same text as encode_frame for a change notice, {"ids": ids, "data": data}, with `data`
// already serialised: one change is serialised once for all the channels it reaches.
std::string encode_change_frame(Framing framing, std::string_view topic, const nlohmann::json& ids, std::string_view data);
// How every frame is serialised; `data` for encode_change_frame must come from here.
std::string frame_text(const nlohmann::json& value);

}  // namespace zentimo::cloud::realtime
