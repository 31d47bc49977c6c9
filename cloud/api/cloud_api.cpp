#include "cloud/api/cloud_api.hpp"

namespace zentimo::cloud::api {

namespace {

constexpr std::string_view realtime_path = "/realtime/v1/websocket";

HttpResponse refusal(int status, std::string_view message) {
  HttpResponse response = json_response(status, {{"message", message}});
  add_cors_headers(response);
  return response;
}

}  // namespace

CloudApi::CloudApi(auth::Users& users, auth::AuthService& auth, rest::RowStore& rows, Deliver deliver, Publish publish,
                   ApiSettings settings, Clock clock)
    : settings_(std::move(settings)),
      auth_(auth),
      auth_routes_(users, auth, std::move(deliver), settings_, std::move(clock)),
      rest_routes_(auth, rows, std::move(publish), settings_) {}

std::optional<HttpResponse> CloudApi::handle(const HttpRequest& request) {
  if (request.method == "OPTIONS") return preflight();
  const auto target = split_target(request.target);
  if (!target) return json_response(400, {{"message", "Bad request target"}});
  const std::string& path = target->path;

  std::optional<HttpResponse> response;
  if (path == "/api/auth/app-review/session") {
    // The review-account route belongs to the hosted web application, not to this backend.
    response = json_response(404, {{"message", "Not found"}});
  } else if (path.starts_with("/auth/v1/") || path.starts_with("/rest/v1/") || path.starts_with("/realtime/v1/")) {
    std::string key = request.header("apikey");
    if (key.empty()) key = target->param("apikey");
    if (key.empty())
      response = json_response(401, {{"message", "No API key found in request"},
                                     {"hint", "No `apikey` request header or url param was found."}});
    else if (!accepts_api_key(key))
      response = json_response(401, {{"message", "Invalid API key"}, {"hint", "Double check your publishable key."}});
    else if (path.starts_with("/auth/v1/"))
      response = auth_routes_.handle(request, *target);
    else if (path.starts_with("/rest/v1/"))
      response = rest_routes_.handle(request, *target);
    else
      response = json_response(426, {{"message", "Upgrade to a WebSocket to use realtime"}});
    if (path.starts_with("/auth/v1/") && response->header("X-Supabase-Api-Version").empty())
      response->headers.emplace_back("X-Supabase-Api-Version", auth_api_version);
  }
  if (response) add_cors_headers(*response);
  return response;
}

std::optional<std::size_t> CloudApi::body_bytes(std::string_view text) {
  const auto target = split_target(text);
  if (target && target->path.starts_with("/auth/v1/")) return AuthRoutes::body_bytes;
  return std::nullopt;
}

std::expected<realtime::Framing, HttpResponse> CloudApi::accept_upgrade(std::string_view text) const {
  const auto target = split_target(text);
  if (!target || target->path != realtime_path) return std::unexpected(refusal(404, "Not found"));
  std::string key;
  std::string version = "2.0.0";
  for (const auto& [name, value] : target->params) {
    if (name == "apikey") key = value;
    if (name == "vsn") version = value;
  }
  if (!accepts_api_key(key)) return std::unexpected(refusal(401, "Invalid API key"));
  if (version != "1.0.0" && version != "2.0.0") return std::unexpected(refusal(400, "Unsupported protocol version"));
  return version == "1.0.0" ? realtime::Framing::v1 : realtime::Framing::v2;
}

std::expected<std::optional<realtime::Viewer>, std::string> CloudApi::check_token(
    const std::optional<std::string>& token) {
  if (!token || token->empty() || *token == settings_.publishable_key) return std::optional<realtime::Viewer>();
  const auto identity = auth_.authenticate(*token);
  if (!identity) {
    switch (identity.error()) {
      case auth::TokenFailure::expired: return std::unexpected("Token has expired");
      case auth::TokenFailure::session_ended: return std::unexpected("Session has ended");
      case auth::TokenFailure::invalid: break;
    }
    return std::unexpected("Invalid token");
  }
  return std::optional(realtime::Viewer{identity->user_id, identity->session_id, identity->expires_at});
}

}  // namespace zentimo::cloud::api
