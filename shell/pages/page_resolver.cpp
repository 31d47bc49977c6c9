/*
 * Turns request paths into responses from a key-sorted page table. resolve_entry tries the decoded
 * path's candidates by binary search and then the root page. decompress checks an entry against
 * the blob and inflates it with Brotli. PageServer answers stored entries as views into the blob
 * and keeps decompressed bodies in a mutex-guarded map, within a byte budget.
 */
#include "shell/pages/page_resolver.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

#include "page_paths/page_paths.hpp"

namespace zentimo::shell::pages {

namespace {

bool inside_blob(const PageTable& table, const PageEntry& entry) {
  // Compares against the remaining length instead of adding offset and size, so huge values cannot
  // wrap. For a 100-byte blob, offset 90 with size 20 fails, since 20 > 10.
  return entry.offset <= table.blob.size() && entry.size <= table.blob.size() - entry.offset;
}

}  // namespace

const PageEntry* find_entry(const PageTable& table, std::string_view key) {
  // Needs entries sorted by key: lower_bound finds the first key not less than the one asked for,
  // and equality confirms the hit.
  auto found = std::ranges::lower_bound(table.entries, key, {}, &PageEntry::key);
  return found != table.entries.end() && found->key == key ? &*found : nullptr;
}

const PageEntry* resolve_entry(const PageTable& table, std::string_view raw_path) {
  for (const auto& key : page_paths::page_candidates(page_paths::percent_decode(raw_path)))
    if (auto entry = find_entry(table, key)) return entry;
  return find_entry(table, page_paths::kRootPage);
}

std::optional<std::string> decompress(const PageTable& table, const PageEntry& entry) {
  if (!inside_blob(table, entry)) return std::nullopt;
  const auto stored = table.blob.substr(entry.offset, entry.size);
  // An uncompressed entry must hold exactly raw_size bytes, or it counts as damaged.
  if (!entry.compressed) return entry.size == entry.raw_size ? std::optional<std::string>(stored) : std::nullopt;
  // The buffer is exactly raw_size long, so a stream that inflates to more fails, and the decoded
  // check catches one that inflates to less.
  std::string out(entry.raw_size, '\0');
  std::size_t decoded = out.size();
  const auto status = BrotliDecoderDecompress(stored.size(), reinterpret_cast<const std::uint8_t*>(stored.data()),
                                              &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.raw_size) return std::nullopt;
  return out;
}

std::shared_ptr<const std::string> PageServer::body(const PageEntry& entry) {
  {
    std::lock_guard lock(mutex_);
    if (auto kept = bodies_.find(&entry); kept != bodies_.end()) return kept->second;
  }
  auto content = decompress(table_, entry);
  if (!content) return nullptr;
  auto shared = std::make_shared<const std::string>(std::move(*content));
  std::lock_guard lock(mutex_);
  // A body that would overflow the budget is still returned, just not kept.
  if (kept_ + shared->size() <= budget_ && bodies_.emplace(&entry, shared).second) kept_ += shared->size();
  return shared;
}

platform::SchemeResponse PageServer::serve(std::string_view raw_path) {
  const PageEntry* entry = resolve_entry(table_, raw_path);
  if (!entry) return {404, "text/plain; charset=utf-8", "not found", nullptr};
  if (!entry->compressed && inside_blob(table_, *entry) && entry->size == entry->raw_size) {
    const auto content = table_.blob.substr(entry->offset, entry->size);
    return {200, std::string(page_paths::content_type_for(entry->key, content)), content, nullptr};
  }
  auto content = body(*entry);
  if (!content) return {500, "text/plain; charset=utf-8", "damaged page", nullptr};
  // The body views the shared string and the last field owns it, so the bytes stay valid even when
  // the cache did not keep them.
  return {200, std::string(page_paths::content_type_for(entry->key, *content)), *content, content};
}

}  // namespace zentimo::shell::pages
