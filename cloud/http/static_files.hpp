#pragma once
// The built pages for browser use, looked up as the desktop shell does: the file itself, the path
// with ".html", the route folder's index.html, and for anything else the root index.html, so a
// mistyped route shows the dashboard; except under the asset folder, where a missing file is missing.
#include <filesystem>
#include <optional>
#include <string_view>

namespace zentimo::cloud::http {

struct PageFile {
  std::filesystem::path file;
};

// `path` is the percent-decoded request path. Nullopt for a missing asset, or when not even the
// root page exists.
std::optional<PageFile> find_page(const std::filesystem::path& root, std::string_view path);

std::string_view content_type_for(const std::filesystem::path& file);

}  // namespace zentimo::cloud::http
