#pragma once
// What the routes are set up with; the defaults are the ones --help shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentimo::cloud::api {

struct ApiSettings {
  std::string publishable_key = "zentimo-local-publishable-key";
  // Where the PKCE sign-in link leads unless the request names an allowed redirect.
  std::string site_url = "http://localhost:54321/auth/callback/";
  // Origins (scheme://host[:port]) a sign-in link may redirect to, besides the site's.
  std::vector<std::string> redirect_origins;
  std::size_t json_depth = 64;  // nesting of request bodies and JSON filter values
  std::size_t max_rows = 1000;  // rows in one read's answer, as the hosted service caps them; 0: no cap
  // Code requests plus code verifications one address may make per window.
  std::size_t auth_requests_per_address = 100;
  std::int64_t auth_window_seconds = 600;
};

}  // namespace zentimo::cloud::api
