#pragma once
// The embedded pages: every file of the pages' build in one blob, Brotli-compressed unless that
// gains little (images, fonts), with a table of entries sorted by key ("/desktop/index.html"). The shell's table is generated at build time
// and lives in read-only data; tests build small tables of their own.
#include <cstdint>
#include <span>
#include <string_view>

namespace zentimo::shell::pages {

struct PageEntry {
  std::string_view key;  // begins with "/"
  std::uint64_t offset;  // of the compressed bytes in the blob
  std::uint64_t size;    // in the blob
  std::uint64_t raw_size;
  bool compressed;  // else stored as it is
};

struct PageTable {
  std::span<const PageEntry> entries;  // sorted by key
  std::string_view blob;
};

// The table generated from the pages' build.
const PageTable& embedded_pages();

}  // namespace zentimo::shell::pages
