#pragma once
// The hosted backend's routes that the pages' cloud client uses, dispatched by path: the
// publishable key check, /auth/v1 and /rest/v1, CORS on every answer, and the decision whether a
// WebSocket upgrade joins the realtime channels. Plain values in and out, tested without sockets.
#include "cloud/api/api_settings.hpp"
#include "cloud/api/auth_routes.hpp"
#include "cloud/api/message.hpp"
#include "cloud/api/rest_routes.hpp"
#include "cloud/realtime/hub.hpp"

#include <expected>

namespace zentimo::cloud::api {

class CloudApi {
 public:
  using Deliver = AuthRoutes::Deliver;
  using Publish = RestRoutes::Publish;

  CloudApi(auth::Users& users, auth::AuthService& auth, rest::RowStore& rows, Deliver deliver, Publish publish,
           ApiSettings settings, Clock clock);
  CloudApi(const CloudApi&) = delete;
  CloudApi& operator=(const CloudApi&) = delete;

  // Nullopt when the path is none of the backend's (the pages may answer it).
  std::optional<HttpResponse> handle(const HttpRequest& request);

  // The bound of a request body to `target` when its route has one tighter than the server's.
  static std::optional<std::size_t> body_bytes(std::string_view target);

  // A WebSocket upgrade of the request target: the framing of the realtime channels it joins, or
  // the answer refusing it.
  std::expected<realtime::Framing, HttpResponse> accept_upgrade(std::string_view target) const;

  // Once the port is known, when no site address was configured.
  void set_site_url(std::string url) { settings_.site_url = std::move(url); }

  bool accepts_api_key(std::string_view key) const { return key == settings_.publishable_key; }
  // For realtime joins and token changes.
  std::expected<std::optional<realtime::Viewer>, std::string> check_token(const std::optional<std::string>& token);

 private:
  ApiSettings settings_;  // before the routes, which keep a reference to it
  auth::AuthService& auth_;
  AuthRoutes auth_routes_;
  RestRoutes rest_routes_;
};

}  // namespace zentimo::cloud::api
