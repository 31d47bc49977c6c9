// Any sequence of realtime frames (one per line) from one socket, beside a well-behaved one: the
// hub answers, refuses or closes, never crashes, and the other socket's channel keeps its notices.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/realtime/hub.hpp"

using namespace zentimo::cloud;

namespace {

constexpr std::string_view ada = "11111111-1111-4111-8111-111111111111";

// Tokens are "token:<user>"; the publishable key or none means nobody; anything else is refused.
std::expected<std::optional<realtime::Viewer>, std::string> check(const std::optional<std::string>& token) {
  if (!token || *token == "publishable") return std::optional<realtime::Viewer>();
  if (token->starts_with("token:")) return std::optional(realtime::Viewer{token->substr(6), *token, 2'000'000'000});
  return std::unexpected("Invalid token");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t now = 1'750'000'000'000;
  realtime::Hub hub(check, [&now] { return now; }, realtime::HubLimits{.channels = 8, .bindings = 24});
  std::size_t notices = 0;
  const auto watcher = hub.connect(realtime::Framing::v2, [&](std::string text) {
    notices += text.find("postgres_changes") != std::string::npos;
  }, [](realtime::CloseCode, std::string) { __builtin_trap(); });
  hub.receive(watcher, std::string(R"(["1","1","realtime:owner-sync","phx_join",{"config":{"postgres_changes":[)"
                                   R"({"event":"*","schema":"public","table":"customers","filter":"owner_user_id=eq.)") +
                           std::string(ada) + R"("}]},"access_token":"token:)" + std::string(ada) + R"("}])");

  bool closed = false;
  // Object frames are vsn 1.0.0, arrays 2.0.0.
  const auto framing = size > 0 && data[0] == '{' ? realtime::Framing::v1 : realtime::Framing::v2;
  const auto fuzzed = hub.connect(framing, [](std::string) {}, [&closed](realtime::CloseCode, std::string) {
    if (closed) __builtin_trap();  // the hub asks once
    closed = true;
  });
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const auto line = rest.find('\n');
    hub.receive(fuzzed, rest.substr(0, line));
    rest = line == std::string_view::npos ? std::string_view() : rest.substr(line + 1);
  }
  now += 60'000;
  hub.sweep();
  hub.end_session("token:22222222-2222-4222-8222-222222222222");
  notices = 0;
  hub.publish({rest::find_table("customers"), "INSERT", {{"id", "c1"}, {"owner_user_id", ada}}, "2025-03-01T09:30:00.000000+00:00"});
  if (notices != 1) __builtin_trap();
  return 0;
}
