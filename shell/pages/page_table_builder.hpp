#pragma once
// Assembles a page table in memory: the embed tool writes it out at build time, tests and fuzz
// targets use it directly.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "shell/pages/page_table.hpp"

namespace zentimo::shell::pages {

std::string brotli_compress(std::string_view content, int quality);

class PageTableBuilder {
 public:
  explicit PageTableBuilder(int quality = 11) : quality_(quality) {}
  PageTableBuilder(const PageTableBuilder&) = delete;
  PageTableBuilder& operator=(const PageTableBuilder&) = delete;

  // Compressed, unless that saves less than a tenth.
  void add(std::string key, std::string_view content);
  // Stores bytes as they are, for damaged entries in tests.
  void add_compressed(std::string key, std::string compressed, std::uint64_t raw_size);

  // Entries sorted by key; the views stay valid while the builder lives and nothing is added.
  PageTable table();
  const std::string& blob() const { return blob_; }

 private:
  void add_entry(std::string key, std::string bytes, std::uint64_t raw_size, bool compressed);

  int quality_;
  std::deque<std::string> keys_;  // a deque keeps the entries' key views valid
  std::vector<PageEntry> entries_;
  std::string blob_;
};

}  // namespace zentimo::shell::pages
