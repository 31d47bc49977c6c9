#pragma once
// The built pages for browser use: route folders answer with their index.html, files with their
// own type, and anything else with the build's 404.html (status 404), or the root index.html when
// the build has no 404 page.
#include <filesystem>
#include <optional>
#include <string_view>

namespace zentimo::cloud::http {

struct PageFile {
  std::filesystem::path file;
  int status = 200;
};

// `path` is the percent-decoded request path. Nullopt when not even a fallback page exists.
std::optional<PageFile> find_page(const std::filesystem::path& root, std::string_view path);

std::string_view content_type_for(const std::filesystem::path& file);

}  // namespace zentimo::cloud::http
