/*
 * Tests base64url round trips and rejected text, and checks that jwt::verify accepts the tokens
 * jwt::sign makes. A table of forged, defective and expired tokens is run at one fixed time, and
 * each case must fail with its own Problem; the case name is printed on failure.
 */
#include "cloud/auth/jwt.hpp"

#include "cloud/auth/crypto.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud {
namespace {

using nlohmann::json;
constexpr std::string_view secret = "a-test-secret-of-enough-length-for-hs256";

std::string encode(const json& value) { return crypto::base64url_encode(value.dump()); }

TEST(Base64Url, RoundTripsEveryLengthAndRejectsForeignText) {
  // Lengths 0 to 7 cover the empty input and every remainder modulo 3.
  for (std::size_t length = 0; length < 8; ++length) {
    const std::string raw = crypto::random_bytes(length);
    EXPECT_EQ(crypto::base64url_decode(crypto::base64url_encode(raw)), raw);
  }
  EXPECT_EQ(crypto::base64url_encode("\xfb\xff"), "-_8");
  EXPECT_FALSE(crypto::base64url_decode("ab+c"));
  // Five characters leave a remainder of 1 modulo 4, which no encoding produces.
  EXPECT_FALSE(crypto::base64url_decode("abcde"));
  // Padding is refused because '=' is not in the alphabet.
  EXPECT_FALSE(crypto::base64url_decode("ab=="));
}

TEST(Jwt, SignedTokensVerifyWithTheirClaims) {
  const std::string token = jwt::sign({{"sub", "u1"}, {"exp", 2000}}, secret);
  // exp 2000 still lies after 1999.
  const auto claims = jwt::verify(token, secret, 1999);
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["sub"], "u1");
  const auto header = json::parse(*crypto::base64url_decode(token.substr(0, token.find('.'))));
  EXPECT_EQ(header["alg"], "HS256");
}

TEST(Jwt, RefusesForgedExpiredAndUnsignedTokens) {
  const std::string good = jwt::sign({{"sub", "u1"}, {"exp", 2000}}, secret);
  const std::string signature = good.substr(good.rfind('.'));
  const std::string hs256 = encode({{"alg", "HS256"}, {"typ", "JWT"}});
  const struct {
    const char* name;
    std::string token;
    jwt::Problem problem;
  } cases[] = {
      {"payload swapped", hs256 + "." + encode({{"sub", "u2"}, {"exp", 2000}}) + signature, jwt::Problem::bad_signature},
      {"other secret", jwt::sign({{"sub", "u1"}, {"exp", 2000}}, "another-secret"), jwt::Problem::bad_signature},
      {"alg none", encode({{"alg", "none"}}) + "." + encode({{"sub", "u1"}, {"exp", 2000}}) + ".",
       jwt::Problem::unsupported_algorithm},
      {"alg HS512", encode({{"alg", "HS512"}}) + "." + encode({{"sub", "u1"}, {"exp", 2000}}) + signature,
       jwt::Problem::unsupported_algorithm},
      {"expired", jwt::sign({{"sub", "u1"}, {"exp", 1000}}, secret), jwt::Problem::expired},
      {"no exp", jwt::sign({{"sub", "u1"}}, secret), jwt::Problem::malformed},
      {"two parts", hs256 + "." + encode({{"exp", 2000}}), jwt::Problem::malformed},
      {"not base64", "!!." + encode({{"exp", 2000}}) + signature, jwt::Problem::malformed},
      {"empty", "", jwt::Problem::malformed},
  };
  for (const auto& [name, token, problem] : cases) {
    // At 1500, exp 1000 is past and exp 2000 is valid, so every other case fails for its own
    // reason.
    const auto result = jwt::verify(token, secret, 1500);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), problem) << name;
  }
}

}  // namespace
}  // namespace zentimo::cloud
