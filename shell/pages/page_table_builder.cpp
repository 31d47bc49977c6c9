/*
 * Builds page tables in memory. Each added file is Brotli-compressed or stored as it is, appended
 * to one blob and recorded as an entry whose key views a string the builder keeps. table() sorts
 * the entries and returns views into the builder, so the builder must outlive the table.
 */
#include "shell/pages/page_table_builder.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <stdexcept>

namespace zentimo::shell::pages {

std::string brotli_compress(std::string_view content, int quality) {
  // Sized to Brotli's worst case plus a margin; size then carries the actual output length back.
  std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

void PageTableBuilder::add(std::string key, std::string_view content) {
  auto compressed = brotli_compress(content, quality_);
  // Keeps the compressed form only when it saves more than a tenth, in integers. For 1000 bytes,
  // it must be under 900.
  if (compressed.size() * 10 < content.size() * 9)
    add_entry(std::move(key), std::move(compressed), content.size(), true);
  else
    add_entry(std::move(key), std::string(content), content.size(), false);
}

void PageTableBuilder::add_compressed(std::string key, std::string compressed, std::uint64_t raw_size) {
  add_entry(std::move(key), std::move(compressed), raw_size, true);
}

void PageTableBuilder::add_entry(std::string key, std::string bytes, std::uint64_t raw_size, bool compressed) {
  keys_.push_back(std::move(key));
  // The offset is the blob length before the append, so it points at these bytes.
  entries_.push_back({keys_.back(), blob_.size(), bytes.size(), raw_size, compressed});
  blob_ += bytes;
}

PageTable PageTableBuilder::table() {
  // Sorting is required for find_entry's binary search. Adding entries later can move the vector
  // and invalidate the returned span.
  std::ranges::sort(entries_, {}, &PageEntry::key);
  return {entries_, blob_};
}

}  // namespace zentimo::shell::pages
