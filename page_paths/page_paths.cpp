/*
 * Turns raw request paths into lookup keys, and file names into content types, with no I/O.
 * percent_decode runs first, decoding escapes once and then replacing invalid UTF-8 byte by byte.
 * page_candidates then splits the decoded path, so an escaped slash or dot segment is judged like
 * a literal one. content_type_for maps an extension through a fixed table or, when there is none,
 * sniffs the content's leading bytes.
 */
#include "page_paths/page_paths.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace zentimo::page_paths {

namespace {

// -1 marks a non-hex character, which leaves the percent sign as literal text.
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
  // A sequence cut off by the end of the text is invalid, so only its lead byte is replaced and
  // scanning resumes after it.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// Each rejected byte becomes its own replacement, and the scan restarts at the next byte, so
// "%FF%C3" decodes to two replacements and an encoded surrogate to three.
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

std::string_view sniffed_type(std::string_view content) {
  using namespace std::string_view_literals;
  if (content.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (content.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (content.starts_with("GIF8"sv)) return "image/gif";
  if (content.size() >= 12 && content.starts_with("RIFF") && content.substr(8, 4) == "WEBP") return "image/webp";
  return "application/octet-stream";
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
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

// Only the exact "." and ".." are refused, so names such as ".well-known" stay valid.
bool plain_segment(std::string_view segment) {
  return segment != "." && segment != ".." && segment.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos;
}

}  // namespace

std::string percent_decode(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // An escape needs two characters after the percent, so "%4" at the end or "%zz" is copied
    // literally; output is never rescanned, so "%2525" yields "%25".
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

std::vector<std::string> page_candidates(std::string_view path) {
  if (!path.starts_with('/')) return {};
  std::string key;
  for (std::string_view rest = path.substr(1);;) {
    const auto slash = rest.find('/');
    const auto segment = rest.substr(0, slash);
    if (!plain_segment(segment)) return {};
    // Empty segments from repeated or trailing slashes add nothing, so "//a//b" gives the key
    // "/a/b".
    if (!segment.empty()) (key += '/') += segment;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // The root, or a path ending in "/", can only name a folder index.
  if (key.empty() || path.ends_with('/')) return {key + std::string(kRootPage)};
  return {key, key + ".html", key + std::string(kRootPage)};
}

std::string_view content_type_for(std::string_view name, std::string_view content) {
  // With no slash, rfind gives npos and npos + 1 wraps to 0, keeping the whole name; cutting first
  // stops a dot in a folder, as in /v1.2/readme, from counting.
  name = name.substr(name.rfind('/') + 1);
  const auto dot = name.rfind('.');
  // A leading dot, as in ".hidden", is not an extension.
  if (dot == std::string_view::npos || dot == 0) return sniffed_type(content);
  std::string extension(name.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes)
    if (known == extension) return type;
  // An unknown extension is not sniffed.
  return "application/octet-stream";
}

}  // namespace zentimo::page_paths
