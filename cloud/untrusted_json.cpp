#include "cloud/untrusted_json.hpp"

namespace zentimo::cloud {

namespace {
struct TooDeep {};
}  // namespace

std::expected<nlohmann::json, JsonProblem> parse_untrusted(std::string_view text, std::size_t max_depth) {
  using nlohmann::json;
  // The callback sees a container start with the number of containers around it; throwing is the
  // parser's only way to stop at once.
  const auto bound = [max_depth](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= max_depth) throw TooDeep{};
    return true;
  };
  try {
    json parsed = json::parse(text, bound, false);
    if (parsed.is_discarded()) return std::unexpected(JsonProblem::invalid);
    return parsed;
  } catch (const TooDeep&) {
    return std::unexpected(JsonProblem::too_deep);
  }
}

std::string too_deep_message(std::size_t max_depth) {
  return "JSON nested deeper than " + std::to_string(max_depth) + " levels";
}

}  // namespace zentimo::cloud
