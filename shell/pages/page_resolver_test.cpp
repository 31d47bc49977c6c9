#include "shell/pages/page_resolver.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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
    builder.add("/og-image", std::string("\x89PNG\r\n\x1a\n....", 12));
    builder.add_compressed("/damaged.html", "not brotli at all", 100);
    table = builder.table();
  }
  std::string resolved(std::string_view path) {
    auto entry = resolve_entry(table, path);
    return entry ? std::string(entry->key) : "(none)";
  }
  PageTableBuilder builder{5};
  PageTable table;
};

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

TEST_F(PageResolverTest, DecodesPercentEscapesAndReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode("/a%20b%2fc"), "/a b/c");
  EXPECT_EQ(percent_decode("/%E2%9C%93"), "/\u2713");
  EXPECT_EQ(percent_decode("/%FF%C3"), "/\uFFFD\uFFFD");
  EXPECT_EQ(percent_decode("/%ED%A0%80"), "/\uFFFD\uFFFD\uFFFD");  // a surrogate is not UTF-8
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  EXPECT_EQ(percent_decode("/%4"), "/%4");
}

TEST_F(PageResolverTest, ServesContentWithItsType) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/desktop/", "text/html"},         {"/assets/app-1.js", "text/javascript"},
      {"/assets/style.css", "text/css"},  {"/robots.txt", "text/plain"},
      {"/sitemap.xml", "application/xml"}, {"/site.webmanifest", "application/manifest+json"},
      {"/fonts/inter.woff2", "font/woff2"}, {"/og-image", "image/png"},
  };
  for (const auto& [path, type] : cases) {
    auto response = serve_page(table, path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.content_type, type) << path;
  }
  EXPECT_EQ(serve_page(table, "/desktop").body, "content of /desktop/index.html");
}

TEST_F(PageResolverTest, ContentTypeFollowsExtensionElseContent) {
  EXPECT_EQ(content_type_for("/x/photo.WEBP", ""), "image/webp");
  EXPECT_EQ(content_type_for("/x/archive.bin", ""), "application/octet-stream");
  EXPECT_EQ(content_type_for("/x/noext", "plain words"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/x/.hidden", "\x89PNG\r\n\x1a\n"), "image/png");
  EXPECT_EQ(content_type_for("/v1.2/readme", std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), "image/webp");
}

TEST_F(PageResolverTest, DamagedEntryAnswersServerError) {
  auto response = serve_page(table, "/damaged.html");
  EXPECT_EQ(response.status, 500);
  EXPECT_TRUE(response.body.find("content") == std::string::npos);
}

TEST(PageResolverEmptyTable, MissingRootPageAnswersNotFound) {
  PageTableBuilder builder;
  builder.add("/about.html", "about");
  auto table = builder.table();
  EXPECT_EQ(serve_page(table, "/about").status, 200);
  EXPECT_EQ(serve_page(table, "/").status, 404);
}

TEST(EmbeddedPages, HoldTheApplicationRoutesInKeyOrder) {
  const auto& table = embedded_pages();
  ASSERT_FALSE(table.entries.empty()) << "the pages' build was empty when the shell was built";
  EXPECT_TRUE(std::ranges::is_sorted(table.entries, {}, &PageEntry::key));
  for (const char* route : {"/", "/app/", "/desktop/", "/login/", "/auth/callback/", "/auth/captcha/",
                            "/auth/reset-password/", "/404/", "/_not-found/"}) {
    const auto* entry = resolve_entry(table, route);
    ASSERT_NE(entry, nullptr) << route;
    EXPECT_EQ(entry->key, normalise_key(std::string(route) + "/index.html")) << route;
    auto response = serve_page(table, route);
    EXPECT_EQ(response.status, 200) << route;
    EXPECT_EQ(response.content_type, "text/html") << route;
    EXPECT_NE(response.body.find("<html"), std::string::npos) << route;
  }
  for (const auto& entry : table.entries) EXPECT_TRUE(decompress(table, entry).has_value()) << entry.key;
}

}  // namespace
}  // namespace zentimo::shell::pages
