/*
 * Resolves a request path to a file under the canonical pages root: each page_paths candidate is
 * tried in order, then, unless the path is under /assets/, the root index.html. A candidate counts
 * only as a regular file whose canonical path, symlinks resolved, lies under the root.
 */
#include "cloud/http/static_files.hpp"

#include "page_paths/page_paths.hpp"

namespace zentimo::cloud::http {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view asset_folder = "/assets/";

bool inside(const fs::path& root, const fs::path& file) {
  std::error_code error;
  const fs::path real = fs::canonical(file, error);
  if (error) return false;
  // Compares path elements, not characters: root /srv/pages and /srv/pages/login/index.html match
  // through all of root's elements, while /srv/pagesx/a differs at the last one and is refused.
  const auto [root_end, _] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  return root_end == root.end();
}

std::optional<fs::path> regular_file(const fs::path& root, const fs::path& file) {
  std::error_code error;
  if (fs::is_regular_file(file, error) && inside(root, file)) return file;
  return std::nullopt;
}

}  // namespace

std::optional<PageFile> find_page(const fs::path& root_path, std::string_view path) {
  std::error_code error;
  // Canonicalizing the root lets it be compared with canonical file paths; a missing root finds
  // nothing.
  const fs::path root = fs::canonical(root_path, error);
  if (error) return std::nullopt;
  // Joining root with an absolute path would yield that path alone, so the key's first character
  // is dropped before joining.
  for (const auto& key : page_paths::page_candidates(path))
    if (auto file = regular_file(root, root / key.substr(1))) return PageFile{*file};
  // A missing script or stylesheet answered with a page would break the page without a word.
  if (path.starts_with(asset_folder)) return std::nullopt;
  if (auto index = regular_file(root, root / "index.html")) return PageFile{*index};
  return std::nullopt;
}

std::string_view content_type_for(const fs::path& file) {
  return page_paths::content_type_for(file.filename().string());
}

}  // namespace zentimo::cloud::http
