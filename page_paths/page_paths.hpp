#pragma once
// The page path rules and content types, shared by every server of the built pages (the shell's
// embedded table and the cloud's folder). Each keeps its own store and its own answer for a path
// that names no file. No toolkit, no I/O.
#include <string>
#include <string_view>
#include <vector>

namespace zentimo::page_paths {

inline constexpr std::string_view kRootPage = "/index.html";

// Percent-escapes decoded; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode(std::string_view path);

// The keys a decoded request path may name, in the order to try: the file itself, the file with
// ".html", the folder's "index.html" (only the last for a path ending in "/"). Runs of slashes
// count as one. None for a path that is not a plain absolute page path: relative, with a "." or
// ".." segment, a backslash or a NUL.
std::vector<std::string> page_candidates(std::string_view path);

// By the file name's extension (any case); a name without one gets the type its content shows;
// "application/octet-stream" when neither tells.
std::string_view content_type_for(std::string_view name, std::string_view content = {});

}  // namespace zentimo::page_paths
