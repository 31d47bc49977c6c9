/*
 * Builds a pages tree in a per-process temporary folder, plus a file outside it reached through a
 * symlink inside it, and checks find_page against it: the candidates, the index.html fallback,
 * paths that climb or link out of the root, missing assets, and a missing root page or root.
 * Content types are checked by extension alone.
 */
#include "cloud/http/static_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace zentimo::cloud::http {
namespace {

namespace fs = std::filesystem;

class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zentimo-pages-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* file : {"index.html", "404.html", "login/index.html", "assets/app-1a2b.js"}) write(root / file);
    // The file outside the root and the symlink escape.html inside it, whose target is that file,
    // check that a link out of the root is not served.
    write(root.parent_path() / ("zentimo-secret-" + std::to_string(::getpid())));
    fs::create_symlink(root.parent_path() / ("zentimo-secret-" + std::to_string(::getpid())), root / "escape.html");
  }
  void TearDown() override {
    fs::remove_all(root);
    fs::remove(root.parent_path() / ("zentimo-secret-" + std::to_string(::getpid())));
  }
  static void write(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << file.filename().string();
  }
  fs::path root;
};

TEST_F(StaticFilesTest, RoutesFilesAndTheFallback) {
  const struct {
    const char* path;
    const char* file;
  } cases[] = {
      {"/", "index.html"},
      {"/login/", "login/index.html"},
      {"/login", "login/index.html"},
      {"/404", "404.html"},
      {"/assets/app-1a2b.js", "assets/app-1a2b.js"},
      {"/missing/", "index.html"},
      {"/../etc/passwd", "index.html"},
      {"/login/../index.html", "index.html"},
      {"/escape", "index.html"},
      {"/escape.html", "index.html"},
      {"relative", "index.html"},
  };
  // find_page returns paths under the canonical root, which may differ from `root` when the
  // temporary folder itself is reached through a link.
  const fs::path real_root = fs::canonical(root);
  for (const auto& [path, file] : cases) {
    const auto page = find_page(root, path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->file, real_root / file) << path;
  }
  // Under /assets/ nothing falls back to index.html, not even the folder itself or a nested path.
  for (const char* missing_asset : {"/assets/app-9z9z.js", "/assets/", "/assets/nested/style.css"})
    EXPECT_FALSE(find_page(root, missing_asset)) << missing_asset;
  // Without index.html a path matching no file finds nothing, and a root that does not exist finds
  // nothing either.
  fs::remove(root / "index.html");
  EXPECT_FALSE(find_page(root, "/missing"));
  EXPECT_FALSE(find_page(root / "nowhere", "/"));
}

TEST(ContentType, FollowsTheExtension) {
  EXPECT_EQ(content_type_for("a/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("font.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("blob"), "application/octet-stream");
}

}  // namespace
}  // namespace zentimo::cloud::http
