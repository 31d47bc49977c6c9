#include "shell/pages/page_resolver.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

namespace zentimo::shell::pages {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    if (auto length = utf8_sequence_length(bytes)) {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    } else {
      out.append("\xEF\xBF\xBD");
      bytes.remove_prefix(1);
    }
  }
  return out;
}

bool starts_with_bytes(std::string_view content, std::string_view magic) { return content.starts_with(magic); }

std::string_view sniffed_type(std::string_view content) {
  using namespace std::string_view_literals;
  if (starts_with_bytes(content, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(content, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts_with_bytes(content, "GIF8"sv)) return "image/gif";
  if (content.size() >= 12 && content.starts_with("RIFF") && content.substr(8, 4) == "WEBP") return "image/webp";
  return "application/octet-stream";
}

}  // namespace

std::string percent_decode(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int high = hex_value(path[i + 1]), low = hex_value(path[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(path[i]);
  }
  return replace_invalid_utf8(bytes);
}

std::string normalise_key(std::string_view path) {
  std::string key = "/";
  for (char c : path) {
    if (c == '/' && key.back() == '/') continue;
    key.push_back(c);
  }
  return key;
}

const PageEntry* find_entry(const PageTable& table, std::string_view key) {
  auto found = std::ranges::lower_bound(table.entries, key, {}, &PageEntry::key);
  return found != table.entries.end() && found->key == key ? &*found : nullptr;
}

const PageEntry* resolve_entry(const PageTable& table, std::string_view raw_path) {
  std::string path = percent_decode(raw_path);
  if (path.empty()) path = "index.html";
  else path.erase(0, 1);
  for (const auto& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")})
    if (auto entry = find_entry(table, normalise_key(candidate))) return entry;
  return nullptr;
}

std::optional<std::string> decompress(const PageTable& table, const PageEntry& entry) {
  if (entry.offset > table.blob.size() || entry.size > table.blob.size() - entry.offset) return std::nullopt;
  std::string out(entry.raw_size, '\0');
  std::size_t decoded = out.size();
  const auto* input = reinterpret_cast<const std::uint8_t*>(table.blob.data() + entry.offset);
  const auto status =
      BrotliDecoderDecompress(entry.size, input, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.raw_size) return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view key, std::string_view content) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"txt", "text/plain"},
      {"map", "application/json"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"xml", "application/xml"},
      {"png", "image/png"},
      {"webp", "image/webp"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"avif", "image/avif"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
  }};
  const auto name = key.substr(key.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(sniffed_type(content));
  std::string extension(name.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes)
    if (known == extension) return std::string(type);
  return "application/octet-stream";
}

platform::SchemeResponse serve_page(const PageTable& table, std::string_view raw_path) {
  const PageEntry* entry = resolve_entry(table, raw_path);
  if (!entry) return {404, "text/plain", "not found"};
  auto content = decompress(table, *entry);
  if (!content) return {500, "text/plain", "damaged page"};
  auto type = content_type_for(entry->key, *content);
  return {200, std::move(type), std::move(*content)};
}

}  // namespace zentimo::shell::pages
