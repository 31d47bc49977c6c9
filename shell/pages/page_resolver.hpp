#pragma once
// Answers a request path of the shell's URL scheme from a page table.
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "shell/pages/page_table.hpp"

namespace zentimo::shell::pages {

// Percent-escapes decoded; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode(std::string_view path);

// "/" followed by the path with every run of slashes collapsed to one.
std::string normalise_key(std::string_view path);

const PageEntry* find_entry(const PageTable& table, std::string_view key);

// The entry that answers a raw (still percent-encoded) request path: the path itself, then with
// ".html", then with "/index.html", and last the root page "/index.html".
const PageEntry* resolve_entry(const PageTable& table, std::string_view raw_path);

// The decompressed bytes, or nothing when the entry is damaged.
std::optional<std::string> decompress(const PageTable& table, const PageEntry& entry);

// By the key's extension; a key without one gets the type its content shows.
std::string content_type_for(std::string_view key, std::string_view content);

// 200 with the file, 404 when not even the root page exists, 500 for a damaged entry.
platform::SchemeResponse serve_page(const PageTable& table, std::string_view raw_path);

}  // namespace zentimo::shell::pages
