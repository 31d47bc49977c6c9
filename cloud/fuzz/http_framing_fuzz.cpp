// Raw bytes through the server's request reader with small header, body and buffer limits, in
// pieces whose size the first byte picks: it never waits for more with a full buffer (which would
// mean holding whatever a client sends), every request it yields keeps to the body limit (a
// tighter one for targets under "/a", as for a route's own bound), and every refusal is a 400,
// 413 or 431.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cloud/http/request_reader.hpp"

using namespace zentimo::cloud::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  constexpr std::size_t route_body_bytes = 32;
  const auto routed = [](std::string_view target) { return target.starts_with("/a"); };
  const ReadLimits limits{.header_bytes = 512, .body_bytes = 256 + std::size_t{data[1]}, .buffer_bytes = 1024};
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  RequestReader reader(limits, [&](std::string_view target) {
    return routed(target) ? std::optional(route_body_bytes) : std::nullopt;
  });
  while (true) {
    auto result = reader.next();
    if (std::holds_alternative<Refusal>(result)) {
      const int status = std::get<Refusal>(result).status;
      if (status != 400 && status != 413 && status != 431) std::abort();
      return 0;
    }
    if (auto* request = std::get_if<Request>(&result)) {
      if (request->body().size() > (routed(request->target()) ? route_body_bytes : limits.body_bytes)) std::abort();
      continue;
    }
    if (rest.empty()) return 0;
    const auto space = reader.prepare();
    if (space.size() == 0) std::abort();
    const std::size_t n = std::min({space.size(), piece, rest.size()});
    std::memcpy(space.data(), rest.data(), n);
    reader.commit(n);
    rest.remove_prefix(n);
  }
}
