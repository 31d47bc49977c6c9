/*
 * Implements the auth crypto primitives on OpenSSL: random bytes and values built from them
 * (decimal digits, UUIDs, tokens), SHA-256 and HMAC-SHA256 digests returned as raw byte strings,
 * hex and unpadded base64url text forms, and constant-time comparison. The random functions and
 * HMAC throw std::runtime_error when OpenSSL reports failure.
 */
#include "cloud/auth/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

namespace zentimo::cloud::crypto {

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("the system random generator failed");
  return bytes;
}

std::string random_digits(std::size_t digits) {
  std::string result;
  while (result.size() < digits) {
    // Each round draws `digits` bytes and keeps only those below 250, the largest multiple of 10
    // under 256, so every digit has exactly 25 byte values; byte 137 gives '7', while byte 252 is
    // dropped and the loop draws again.
    for (unsigned char byte : random_bytes(digits)) {
      if (byte < 250 && result.size() < digits) result.push_back(static_cast<char>('0' + byte % 10));
    }
  }
  return result;
}

std::string random_uuid() {
  std::string bytes = random_bytes(16);
  // Forces the version nibble to 4 and the variant bits to binary 10, as a version-4 UUID
  // requires.
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  const std::string digits = hex(bytes);
  // The 32 hex digits are split 8-4-4-4-12.
  return digits.substr(0, 8) + '-' + digits.substr(8, 4) + '-' + digits.substr(12, 4) + '-' + digits.substr(16, 4) +
         '-' + digits.substr(20);
}

std::string random_token(std::size_t bytes) { return base64url_encode(random_bytes(bytes)); }

std::string sha256(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  // Raw 32-byte digest, not hex; callers use hex or base64url_encode for text.
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), digest.data(), &length))
    throw std::runtime_error("HMAC failed");
  return {reinterpret_cast<const char*>(digest.data()), length};
}

std::string hex(std::string_view raw) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(raw.size() * 2);
  for (unsigned char byte : raw) {
    // High nibble first, so byte 0xab becomes "ab".
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

namespace {
// Standard base64 with '-' and '_' in place of '+' and '/'; a character's position is its 6-bit
// value.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

std::string base64url_encode(std::string_view raw) {
  std::string text;
  // Unpadded length is ceil(4n/3): two bytes give (8 + 2) / 3 = 3 characters.
  text.reserve((raw.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 2 < raw.size(); i += 3) {
    const unsigned value = static_cast<unsigned char>(raw[i]) << 16 | static_cast<unsigned char>(raw[i + 1]) << 8 |
                           static_cast<unsigned char>(raw[i + 2]);
    for (int shift : {18, 12, 6, 0}) text.push_back(alphabet[(value >> shift) & 63]);
  }
  // One trailing byte gives 2 characters and two give 3, with no '=' padding; "\xfb\xff" is
  // 0xfbff00, whose top 18 bits split into 62, 63 and 60, giving "-_8".
  if (const std::size_t rest = raw.size() - i; rest > 0) {
    unsigned value = static_cast<unsigned char>(raw[i]) << 16;
    if (rest == 2) value |= static_cast<unsigned char>(raw[i + 1]) << 8;
    text.push_back(alphabet[(value >> 18) & 63]);
    text.push_back(alphabet[(value >> 12) & 63]);
    if (rest == 2) text.push_back(alphabet[(value >> 6) & 63]);
  }
  return text;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // One leftover character holds only 6 bits, less than a byte, so no encoding ends that way.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string raw;
  raw.reserve(text.size() * 3 / 4);
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    const auto index = alphabet.find(c);
    // Padding '=' and the standard '+' and '/' are not in the alphabet and make decoding fail.
    if (index == std::string_view::npos) return std::nullopt;
    value = (value << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // A byte is emitted once 8 bits are pending; the remaining bits stay in the low end of
      // value.
      raw.push_back(static_cast<char>((value >> bits) & 0xff));
    }
  }
  // Leftover bits must be zero, so each token has exactly one encoding.
  if ((value & ((1u << bits) - 1)) != 0) return std::nullopt;
  return raw;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  // Lengths are compared first; CRYPTO_memcmp then compares the bytes without stopping at the
  // first difference.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zentimo::cloud::crypto
