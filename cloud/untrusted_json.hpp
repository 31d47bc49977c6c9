#pragma once
// JSON from the network. nlohmann copies, compares and prints values recursively, so a document
// nested a few hundred thousand levels deep would overflow the stack: every document from outside
// is parsed here, with its nesting bounded while it is read.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace zentimo::cloud {

enum class JsonProblem { invalid, too_deep };

// `max_depth` counts nested arrays and objects: `[]` has depth 1, `[{}]` depth 2.
std::expected<nlohmann::json, JsonProblem> parse_untrusted(std::string_view text, std::size_t max_depth);

// What a client is told about a document nested too deep.
std::string too_deep_message(std::size_t max_depth);

}  // namespace zentimo::cloud
