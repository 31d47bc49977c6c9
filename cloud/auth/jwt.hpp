#pragma once
// HS256 JSON Web Tokens. Only HS256 is accepted: `alg: none` and every other algorithm are refused.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zentimo::cloud::jwt {

enum class Problem { malformed, unsupported_algorithm, bad_signature, expired };

std::string sign(const nlohmann::json& claims, std::string_view secret);

// The claims of a token signed with `secret` whose `exp` (seconds) lies after `now_seconds`.
std::expected<nlohmann::json, Problem> verify(std::string_view token, std::string_view secret,
                                              std::int64_t now_seconds);

}  // namespace zentimo::cloud::jwt
