// Any request path against a small page table (with a damaged entry): the resolver answers a
// page, 404 or 500, and never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/pages/page_resolver.hpp"
#include "shell/pages/page_table_builder.hpp"

using namespace zentimo::shell::pages;

namespace {

const PageTable& fixture() {
  static PageTableBuilder builder(5);
  static const PageTable table = [] {
    for (const char* key : {"/index.html", "/desktop/index.html", "/assets/app.js", "/über/index.html", "/og-image"})
      builder.add(key, key);
    builder.add_compressed("/damaged.html", "\x1b\xff\xff\xff", 1 << 20);
    return builder.table();
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  static PageServer server(fixture());
  const auto response = server.serve(path);
  if (response.status != 200 && response.status != 500) __builtin_trap();  // the root page always exists
  return 0;
}
