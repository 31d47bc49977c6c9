/*
 * Tests path resolution, content types, storage choice, body caching and damaged entries. Most
 * tests use a small table built here, and the last one checks the table embedded in the shell.
 */
#include "shell/pages/page_resolver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "shell/pages/page_table_builder.hpp"

namespace zentimo::shell::pages {
namespace {

class PageResolverTest : public ::testing::Test {
 protected:
  PageResolverTest() {
    for (const char* key : {"/index.html", "/desktop/index.html", "/app/index.html", "/login/index.html", "/404.html",
                            "/assets/app-1.js", "/assets/style.css", "/robots.txt", "/sitemap.xml",
                            "/site.webmanifest", "/fonts/inter.woff2", "/über/index.html", "/a b.txt"})
      builder.add(key, std::string("content of ") + key);
    // An extension-less key, so its type can only come from its content.
    builder.add("/og-image", std::string("\x89PNG\r\n\x1a\n....", 12));
    builder.add("/photo.webp", incompressible);
    builder.add("/long.html", compressible);
    // Claims 100 raw bytes for data that does not decode, which makes a damaged entry.
    builder.add_compressed("/damaged.html", "not brotli at all", 100);
    table = builder.table();
  }
  std::string resolved(std::string_view path) {
    auto entry = resolve_entry(table, path);
    return entry ? std::string(entry->key) : "(none)";
  }
  // A shift-xor generator with a fixed seed gives the same incompressible bytes on each run.
  static std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (auto& byte : bytes) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      byte = static_cast<char>(state);
    }
    return bytes;
  }
  std::string incompressible = std::string("RIFF\0\0\0\0WEBP", 12) + noise(4096);
  std::string compressible = "<!doctype html>" + std::string(4096, 'x');
  // Quality 5 keeps the test's compression fast. At that quality the 4096 repeated bytes still
  // compress, while the noise does not.
  PageTableBuilder builder{5};
  PageTable table;
  // Declared after `table`, so it binds to that member. It sees the value the constructor assigns
  // afterwards, because it holds a reference.
  PageServer server{table};
};

// Covers a missing or added trailing slash, doubled slashes, percent-decoding (%2F becomes a
// second slash) and bad escapes. Unknown paths, including "/../", fall back to the root page.
TEST_F(PageResolverTest, ResolvesPathsByTheFourLookups) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/desktop/", "/desktop/index.html"},
      {"/desktop", "/desktop/index.html"},
      {"/desktop/index.html", "/desktop/index.html"},
      {"//desktop//index.html", "/desktop/index.html"},
      {"/404", "/404.html"},
      {"/nowhere/", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/assets/app-1.js", "/assets/app-1.js"},
      {"/%C3%BCber/", "/über/index.html"},
      {"/a%20b.txt", "/a b.txt"},
      {"/%2Fdesktop", "/desktop/index.html"},
      {"/%zz", "/index.html"},
      {"/%", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(resolved(path), key) << path;
}

TEST_F(PageResolverTest, ServesContentWithItsType) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/desktop/", "text/html; charset=utf-8"},
      {"/assets/app-1.js", "text/javascript; charset=utf-8"},
      {"/assets/style.css", "text/css; charset=utf-8"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/sitemap.xml", "application/xml"},
      {"/site.webmanifest", "application/manifest+json"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/og-image", "image/png"},
      {"/photo.webp", "image/webp"},
  };
  for (const auto& [path, type] : cases) {
    auto response = server.serve(path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.content_type, type) << path;
  }
  EXPECT_EQ(server.serve("/desktop").body, "content of /desktop/index.html");
}

TEST_F(PageResolverTest, StoresWhatDoesNotCompressAsItIsAndServesItWithoutACopy) {
  const auto* photo = find_entry(table, "/photo.webp");
  ASSERT_NE(photo, nullptr);
  EXPECT_FALSE(photo->compressed);
  EXPECT_TRUE(find_entry(table, "/long.html")->compressed);
  auto response = server.serve("/photo.webp");
  EXPECT_EQ(response.body, incompressible);
  // A stored entry's body points into the blob itself, so nothing was copied.
  EXPECT_EQ(response.body.data(), table.blob.data() + photo->offset);
  EXPECT_EQ(response.keep, nullptr);
}

TEST_F(PageResolverTest, KeepsTheBodiesOfServedFilesWithinItsBudget) {
  auto first = server.serve("/long");
  auto again = server.serve("/long.html");
  EXPECT_EQ(first.body, compressible);
  EXPECT_EQ(again.body.data(), first.body.data()) << "decompressed once";
  // One owner is the server's cache and the other two are the responses' keep fields.
  EXPECT_EQ(first.keep.use_count(), 3) << "the server and both answers hold the body";

  // The 4111-byte body exceeds a 10-byte budget. Each request decompresses anew and the response
  // is the only owner.
  PageServer small(table, 10);  // room for no body at all
  auto once = small.serve("/long.html");
  auto twice = small.serve("/long.html");
  EXPECT_EQ(once.body, twice.body);
  EXPECT_NE(once.body.data(), twice.body.data());
  EXPECT_EQ(once.keep.use_count(), 1);
}

TEST_F(PageResolverTest, DamagedEntryAnswersServerError) {
  auto response = server.serve("/damaged.html");
  EXPECT_EQ(response.status, 500);
  // The body must be an error text, not another page's content.
  EXPECT_TRUE(response.body.find("content") == std::string::npos);
}

TEST(PageResolverEmptyTable, MissingRootPageAnswersNotFound) {
  PageTableBuilder builder;
  builder.add("/about.html", "about");
  auto table = builder.table();
  PageServer server(table);
  // "/about" finds "/about.html", but "/" has no root page to fall back to.
  EXPECT_EQ(server.serve("/about").status, 200);
  EXPECT_EQ(server.serve("/").status, 404);
}

// Checks the build's embedded table: it is sorted, each application route serves HTML from route +
// "index.html", and every entry decompresses.
TEST(EmbeddedPages, HoldTheApplicationRoutesInKeyOrder) {
  const auto& table = embedded_pages();
  PageServer server(table);
  ASSERT_FALSE(table.entries.empty()) << "the pages' build was empty when the shell was built";
  EXPECT_TRUE(std::ranges::is_sorted(table.entries, {}, &PageEntry::key));
  for (const char* route : {"/", "/app/", "/desktop/", "/login/", "/auth/callback/", "/auth/captcha/",
                            "/auth/reset-password/", "/404/", "/_not-found/"}) {
    const auto* entry = resolve_entry(table, route);
    ASSERT_NE(entry, nullptr) << route;
    EXPECT_EQ(entry->key, std::string(route) + "index.html") << route;
    auto response = server.serve(route);
    EXPECT_EQ(response.status, 200) << route;
    EXPECT_EQ(response.content_type, "text/html; charset=utf-8") << route;
    EXPECT_NE(response.body.find("<html"), std::string::npos) << route;
  }
  for (const auto& entry : table.entries) EXPECT_TRUE(decompress(table, entry).has_value()) << entry.key;
}

}  // namespace
}  // namespace zentimo::shell::pages
