#include "cloud/http/static_files.hpp"

#include <array>
#include <utility>

namespace zentimo::cloud::http {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view asset_folder = "/assets/";

bool inside(const fs::path& root, const fs::path& file) {
  std::error_code error;
  const fs::path real = fs::canonical(file, error);
  if (error) return false;
  const auto [root_end, _] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  return root_end == root.end();
}

std::optional<fs::path> regular_file(const fs::path& root, const fs::path& file) {
  std::error_code error;
  if (fs::is_regular_file(file, error) && inside(root, file)) return file;
  return std::nullopt;
}

// The file a request path names, if it is a safe path to an existing file or route folder.
std::optional<fs::path> resolve(const fs::path& root, std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  fs::path file = root;
  std::string_view rest = path.substr(1);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment == "." || segment == ".." || segment.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
      return std::nullopt;
    if (!segment.empty()) file /= segment;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  std::error_code error;
  if (fs::is_directory(file, error)) return regular_file(root, file / "index.html");
  return regular_file(root, file);
}

}  // namespace

std::optional<PageFile> find_page(const fs::path& root_path, std::string_view path) {
  std::error_code error;
  const fs::path root = fs::canonical(root_path, error);
  if (error) return std::nullopt;
  if (auto file = resolve(root, path)) return PageFile{*file};
  if (!path.ends_with('/'))
    if (auto file = resolve(root, std::string(path) + ".html")) return PageFile{*file};
  // A missing script or stylesheet answered with a page would break the page without a word.
  if (path.starts_with(asset_folder)) return std::nullopt;
  if (auto index = regular_file(root, root / "index.html")) return PageFile{*index};
  return std::nullopt;
}

std::string_view content_type_for(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
  }};
  const std::string extension = file.extension().string();
  for (const auto& [suffix, type] : types)
    if (suffix == extension) return type;
  return "application/octet-stream";
}

}  // namespace zentimo::cloud::http
