/*
 * Signs and checks HS256 JWTs. sign base64url-encodes a fixed header and the claims, joins them
 * with a dot and appends the HMAC-SHA256 of that text under the secret. verify splits the token at
 * its first and last dot and decodes all three parts. It then requires alg HS256, compares the
 * signature in constant time, and only then accepts claims that have a numeric exp later than now.
 */
#include "cloud/auth/jwt.hpp"

#include "cloud/auth/crypto.hpp"
#include "cloud/untrusted_json.hpp"

namespace zentimo::cloud::jwt {

using nlohmann::json;

std::string sign(const json& claims, std::string_view secret) {
  static const std::string header = crypto::base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string signing_input = header + '.' + crypto::base64url_encode(claims.dump());
  const std::string signature = crypto::base64url_encode(crypto::hmac_sha256(secret, signing_input));
  return signing_input + '.' + signature;
}

std::expected<json, Problem> verify(std::string_view token, std::string_view secret, std::int64_t now_seconds) {
  const auto first = token.find('.');
  const auto last = token.rfind('.');
  // Needs at least two dots; extra dots land in the payload part and fail decoding, since '.' is
  // not a base64url character.
  if (first == std::string_view::npos || first == last) return std::unexpected(Problem::malformed);

  const auto header_text = crypto::base64url_decode(token.substr(0, first));
  const auto payload_text = crypto::base64url_decode(token.substr(first + 1, last - first - 1));
  const auto signature = crypto::base64url_decode(token.substr(last + 1));
  if (!header_text || !payload_text || !signature) return std::unexpected(Problem::malformed);

  // Header and claims are flat objects; the header is read before the signature is checked.
  const auto header = parse_untrusted(*header_text, 1);
  if (!header || !header->is_object()) return std::unexpected(Problem::malformed);
  // A missing alg reads as "" and is refused like any other algorithm.
  if (header->value("alg", "") != "HS256") return std::unexpected(Problem::unsupported_algorithm);

  // The signature covers the header and payload text exactly as received, up to the last dot.
  const std::string expected = crypto::hmac_sha256(secret, token.substr(0, last));
  if (!crypto::equal_in_constant_time(expected, *signature)) return std::unexpected(Problem::bad_signature);

  auto parsed = parse_untrusted(*payload_text, 1);
  if (!parsed) return std::unexpected(Problem::malformed);
  json claims = std::move(*parsed);
  if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number())
    return std::unexpected(Problem::malformed);
  // exp equal to now counts as expired; exp 2000 with now 2000 is refused.
  if (claims["exp"].get<double>() <= static_cast<double>(now_seconds)) return std::unexpected(Problem::expired);
  return claims;
}

}  // namespace zentimo::cloud::jwt
