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
    int status;
  } cases[] = {
      {"/", "index.html", 200},
      {"/login/", "login/index.html", 200},
      {"/login", "login/index.html", 200},
      {"/assets/app-1a2b.js", "assets/app-1a2b.js", 200},
      {"/missing/", "404.html", 404},
      {"/../etc/passwd", "404.html", 404},
      {"/login/../index.html", "404.html", 404},
      {"/escape.html", "404.html", 404},
      {"relative", "404.html", 404},
  };
  const fs::path real_root = fs::canonical(root);
  for (const auto& [path, file, status] : cases) {
    const auto page = find_page(root, path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->file, real_root / file) << path;
    EXPECT_EQ(page->status, status) << path;
  }
  fs::remove(root / "404.html");
  EXPECT_EQ(find_page(root, "/missing")->file, real_root / "index.html");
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
