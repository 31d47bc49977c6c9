#include "cloud/untrusted_json.hpp"

namespace zentimo::cloud {

namespace {

// Whether the brackets outside strings nest deeper than `max_depth`, in one pass. The scan reads
// strings as the parser does, so on a valid document it agrees with the parser exactly; on an
// invalid one the parser refuses the text anyway. (The parser's own depth callback rescans each
// finished container, which makes many small objects take quadratic time.)
bool nests_deeper(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::expected<nlohmann::json, JsonProblem> parse_untrusted(std::string_view text, std::size_t max_depth) {
  if (nests_deeper(text, max_depth)) return std::unexpected(JsonProblem::too_deep);
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(JsonProblem::invalid);
  return parsed;
}

std::string too_deep_message(std::size_t max_depth) {
  return "JSON nested deeper than " + std::to_string(max_depth) + " levels";
}

}  // namespace zentimo::cloud
