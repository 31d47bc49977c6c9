#pragma once
// The few primitives the auth service needs, on OpenSSL.
#include <optional>
#include <string>
#include <string_view>

namespace zentimo::cloud::crypto {

std::string random_bytes(std::size_t count);
// `digits` decimal digits, each uniform (rejection sampling, no modulo bias).
std::string random_digits(std::size_t digits);
// A random version-4 UUID in lower-case canonical form.
std::string random_uuid();
// `bytes` random bytes as base64url text.
std::string random_token(std::size_t bytes);

std::string sha256(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
std::string hex(std::string_view raw);

std::string base64url_encode(std::string_view raw);
std::optional<std::string> base64url_decode(std::string_view text);

bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace zentimo::cloud::crypto
