#pragma once
// Answers request paths of the shell's URL scheme from a page table.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "shell/pages/page_table.hpp"

namespace zentimo::shell::pages {

const PageEntry* find_entry(const PageTable& table, std::string_view key);

// The entry that answers a raw (still percent-encoded) request path: the path's candidates
// (page_paths/page_paths.hpp), and last the root page.
const PageEntry* resolve_entry(const PageTable& table, std::string_view raw_path);

// The file's bytes, or nothing when the entry is damaged.
std::optional<std::string> decompress(const PageTable& table, const PageEntry& entry);

// Serves a table. Files stored as they are come straight from the table; a compressed file is
// decompressed on its first request and its body kept (up to `budget` bytes in all), so pages that
// load again cost no decompression. Any thread.
class PageServer {
 public:
  explicit PageServer(const PageTable& table, std::size_t budget = 8 << 20) : table_(table), budget_(budget) {}

  // 200 with the file, 404 when not even the root page exists, 500 for a damaged entry.
  platform::SchemeResponse serve(std::string_view raw_path);

 private:
  std::shared_ptr<const std::string> body(const PageEntry& entry);

  const PageTable& table_;
  std::size_t budget_;
  std::mutex mutex_;
  std::map<const PageEntry*, std::shared_ptr<const std::string>> bodies_;
  std::size_t kept_ = 0;
};

}  // namespace zentimo::shell::pages
