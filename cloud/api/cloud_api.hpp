#pragma once
// The routes of the hosted backend that the pages' cloud client uses (/auth/v1, /rest/v1), over
// plain request and response values so they are tested without sockets. Answers follow the hosted
// service's JSON shapes; CORS and the publishable key check are applied here as well.
#include "cloud/api/address_limit.hpp"
#include "cloud/auth/auth_service.hpp"
#include "cloud/mail/message.hpp"
#include "cloud/realtime/hub.hpp"
#include "cloud/rest/row_store.hpp"

#include <functional>
#include <unordered_map>

namespace zentimo::cloud::api {

struct HttpRequest {
  std::string method;
  std::string target;
  std::unordered_map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string peer{};  // the client's address

  std::string header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string header(std::string_view name) const;
};

struct Target {
  std::string path;  // percent-decoded
  rest::Params params;
};
// Nullopt when the request target is not an origin-form path.
std::optional<Target> split_target(std::string_view target);

struct ApiSettings {
  std::string publishable_key = "zentimo-local-publishable-key";
  // Where the PKCE sign-in link leads unless the request names an allowed redirect.
  std::string site_url = "http://localhost:54321/auth/callback/";
  // Origins (scheme://host[:port]) a sign-in link may redirect to, besides the site's.
  std::vector<std::string> redirect_origins;
  std::size_t json_depth = 64;  // nesting of request bodies and JSON filter values
  std::size_t max_rows = 0;     // rows in one read's answer; 0: no cap
  // Code requests plus code verifications one address may make per window.
  std::size_t auth_requests_per_address = 100;
  std::int64_t auth_window_seconds = 600;
};

// The answer to a CORS preflight, and the headers every answer carries.
HttpResponse preflight();
void add_cors_headers(HttpResponse& response);
HttpResponse json_response(int status, const nlohmann::json& body);

class CloudApi {
 public:
  using Deliver = std::function<void(const mail::Message&)>;
  using Publish = std::function<void(const rest::Change&)>;

  CloudApi(auth::Users& users, auth::AuthService& auth, rest::RowStore& rows, Deliver deliver, Publish publish,
           ApiSettings settings, Clock clock);

  // Nullopt when the path is none of the backend's (the pages may answer it).
  std::optional<HttpResponse> handle(const HttpRequest& request);

  // Once the port is known, when no site address was configured.
  void set_site_url(std::string url) { settings_.site_url = std::move(url); }

  bool accepts_api_key(std::string_view key) const { return key == settings_.publishable_key; }
  // For realtime joins and token changes.
  std::expected<std::optional<realtime::Viewer>, std::string> check_token(const std::optional<std::string>& token);

 private:
  HttpResponse handle_auth(const HttpRequest& request, const Target& target);
  HttpResponse handle_rest(const HttpRequest& request, const Target& target);
  HttpResponse request_code(const nlohmann::json& body, const Target& target);
  std::string sign_in_link(const Target& target, const std::string& auth_code) const;
  // The bearer token unless it is missing or the publishable key.
  std::optional<std::string> user_token(const HttpRequest& request) const;

  auth::Users& users_;
  auth::AuthService& auth_;
  rest::RowStore& rows_;
  Deliver deliver_;
  Publish publish_;
  ApiSettings settings_;
  AddressLimit auth_limit_;
};

}  // namespace zentimo::cloud::api
