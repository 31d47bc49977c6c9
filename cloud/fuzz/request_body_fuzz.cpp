// Any body on the routes that take one (the first byte picks the route), as a signed-in user:
// every answer is JSON with a status below 500, and nothing escapes as an exception.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cloud/api/cloud_api.hpp"
#include "cloud/test_support.hpp"

using namespace zentimo::cloud;

namespace {

constexpr std::string_view key = "zentimo-local-publishable-key";

struct Fixture {
  testing::Store store;
  api::CloudApi api{store.users, store.auth, store.rows, [](const mail::Message&) {}, [](const rest::Change&) {},
                    api::ApiSettings{.auth_requests_per_address = SIZE_MAX}, store.clock};
  std::string token = store.sign_in("ada@example.com").access_token;
};

constexpr std::string_view routes[] = {
    "/rest/v1/customers?on_conflict=id",
    "/rest/v1/sessions?on_conflict=id&select=*",
    "/rest/v1/active_timer_states?on_conflict=owner_user_id",
    "/rest/v1/customers?columns=%22id%22,%22owner_user_id%22,%22name%22,%22currency%22&on_conflict=id",
    "/auth/v1/otp",
    "/auth/v1/verify",
    "/auth/v1/token?grant_type=refresh_token",
    "/auth/v1/token?grant_type=pkce",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Rows pile up in the in-memory database; a fresh one now and then keeps the runs alike.
  static std::optional<Fixture> fixture;
  static std::size_t runs = 0;
  if (runs++ % 4096 == 0) fixture.emplace();
  if (size == 0) return 0;
  const std::string_view route = routes[data[0] % std::size(routes)];
  api::HttpRequest request{"POST", std::string(route), {{"apikey", std::string(key)}},
                           std::string(reinterpret_cast<const char*>(data + 1), size - 1), "127.0.0.1"};
  if (route.starts_with("/rest/")) {
    request.headers.emplace("authorization", "Bearer " + fixture->token);
    request.headers.emplace("prefer", "resolution=merge-duplicates,return=representation");
  }
  const auto response = fixture->api.handle(request);
  if (!response || response->status >= 500) __builtin_trap();
  if (!response->body.empty() && nlohmann::json::parse(response->body, nullptr, false).is_discarded()) __builtin_trap();
  return 0;
}
