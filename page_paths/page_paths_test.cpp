/*
 * Table-driven checks of the three page path functions: candidate keys in lookup order, percent
 * decoding with UTF-8 repair, and content types taken from the extension or from sniffed content.
 */
#include "page_paths/page_paths.hpp"

#include <gtest/gtest.h>

namespace zentimo::page_paths {
namespace {

using Keys = std::vector<std::string>;

TEST(PagePaths, CandidatesInLookupOrder) {
  // Each refused path, whether relative or carrying a dot segment, a backslash or an embedded NUL,
  // must give no keys at all, not a shortened list.
  const std::pair<std::string_view, Keys> cases[] = {
      {"/", {"/index.html"}},
      {"//", {"/index.html"}},
      {"/desktop/", {"/desktop/index.html"}},
      {"/desktop", {"/desktop", "/desktop.html", "/desktop/index.html"}},
      {"//desktop//index.html", {"/desktop/index.html", "/desktop/index.html.html", "/desktop/index.html/index.html"}},
      {"/404", {"/404", "/404.html", "/404/index.html"}},
      {"/über/", {"/über/index.html"}},
      {"/a b.txt", {"/a b.txt", "/a b.txt.html", "/a b.txt/index.html"}},
      {"/.well-known/x", {"/.well-known/x", "/.well-known/x.html", "/.well-known/x/index.html"}},
      {"", {}},
      {"desktop/", {}},
      {"/../etc/passwd", {}},
      {"/login/../index.html", {}},
      {"/./index.html", {}},
      {"/login/..", {}},
      {"/a\\b", {}},
      {std::string_view("/a\0b", 4), {}},
  };
  // The path is printed on failure so the broken case is named.
  for (const auto& [path, keys] : cases) EXPECT_EQ(page_candidates(path), keys) << path;
}

TEST(PagePaths, DecodesPercentEscapesAndReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode("/a%20b%2fc"), "/a b/c");
  EXPECT_EQ(percent_decode("/%E2%9C%93"), "/\u2713");
  // Two lone bytes that start no valid sequence each become one replacement.
  EXPECT_EQ(percent_decode("/%FF%C3"), "/\uFFFD\uFFFD");
  EXPECT_EQ(percent_decode("/%ED%A0%80"), "/\uFFFD\uFFFD\uFFFD");  // a surrogate is not UTF-8
  // A percent without two hex digits after it stays as written.
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  EXPECT_EQ(percent_decode("/%4"), "/%4");
}

// Upper-case extensions still match, unknown extensions fall to application/octet-stream, and a
// leading dot or a dot only in a folder name leaves the content to decide.
TEST(PagePaths, ContentTypeFollowsExtensionElseContent) {
  const struct {
    std::string_view name;
    std::string_view content;
    std::string_view type;
  } cases[] = {
      {"/desktop/index.html", "", "text/html; charset=utf-8"},
      {"/assets/app-1.js", "", "text/javascript; charset=utf-8"},
      {"/assets/style.CSS", "", "text/css; charset=utf-8"},
      {"/x/photo.WEBP", "", "image/webp"},
      {"/fonts/inter.woff2", "", "font/woff2"},
      {"/fonts/mono.ttf", "", "font/ttf"},
      {"/site.webmanifest", "", "application/manifest+json"},
      {"/x/archive.bin", "", "application/octet-stream"},
      {"/x/noext", "plain words", "application/octet-stream"},
      {"/x/.hidden", "\x89PNG\r\n\x1a\n", "image/png"},
      {"/v1.2/readme", std::string_view("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"blob", "", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.name, c.content), c.type) << c.name;
}

}  // namespace
}  // namespace zentimo::page_paths
