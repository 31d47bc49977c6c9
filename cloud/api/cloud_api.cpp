#include "cloud/api/cloud_api.hpp"

#include "cloud/log.hpp"
#include "cloud/untrusted_json.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <fmt/core.h>

namespace zentimo::cloud::api {

using nlohmann::json;

namespace {

constexpr std::string_view api_version = "2024-01-01";

std::string param(const Target& target, std::string_view name) {
  for (const auto& [key, value] : target.params)
    if (key == name) return value;
  return {};
}

std::string text_field(const json& body, const char* key) {
  const auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

HttpResponse auth_response(int status, const json& body) {
  HttpResponse response = json_response(status, body);
  response.headers.emplace_back("X-Supabase-Api-Version", api_version);
  return response;
}

HttpResponse auth_error(const ApiError& error) {
  return auth_response(error.status,
                       {{"code", error.code}, {"error_code", error.code}, {"msg", error.message}, {"message", error.message}});
}

HttpResponse rest_error(const ApiError& error) {
  const auto or_null = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
  return json_response(error.status, {{"code", error.code},
                                      {"details", or_null(error.details)},
                                      {"hint", or_null(error.hint)},
                                      {"message", error.message}});
}

ApiError token_error(auth::TokenFailure failure) {
  switch (failure) {
    case auth::TokenFailure::expired: return {403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has expired"};
    case auth::TokenFailure::session_ended:
      return {403, "session_not_found", "Session from session_id claim in JWT does not exist"};
    case auth::TokenFailure::invalid: break;
  }
  return {403, "bad_jwt", "invalid JWT: unable to parse or verify signature"};
}

// An absolute URL taken apart as browsers read it: the origin, and the path (empty or beginning
// with "/") with its query; the fragment left out. A port followed by more than digits, as in
// "http://localhost:54321.evil.example/", is no URL at all.
struct LinkBase {
  std::string origin;
  std::string path_and_query;
};

std::optional<LinkBase> link_base(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority()) return std::nullopt;
  std::string rest = std::string(parsed->encoded_path());
  if (!rest.empty() && !rest.starts_with('/')) return std::nullopt;
  std::string origin = std::string(parsed->scheme()) + "://" + std::string(parsed->encoded_host_and_port());
  for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (parsed->has_query()) rest += "?" + std::string(parsed->encoded_query());
  return LinkBase{std::move(origin), std::move(rest)};
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

std::optional<Target> split_target(std::string_view text) {
  const auto parsed = boost::urls::parse_origin_form(text);
  if (!parsed) return std::nullopt;
  Target target{std::string(parsed->path()), {}};
  for (const auto& item : parsed->params()) target.params.emplace_back(item.key, item.value);
  return target;
}

HttpResponse json_response(int status, const json& body) {
  // Names and values from the request are echoed in error messages, and may be any bytes.
  return {status,
          {{"Content-Type", "application/json; charset=utf-8"}},
          body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

HttpResponse preflight() {
  HttpResponse response{200, {}, {}};
  response.headers = {
      {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
      {"Access-Control-Allow-Headers",
       "apikey, authorization, x-client-info, content-type, x-supabase-api-version, accept-profile, content-profile, "
       "prefer, x-retry-count"},
      {"Access-Control-Max-Age", "86400"},
  };
  add_cors_headers(response);
  return response;
}

void add_cors_headers(HttpResponse& response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", "X-Supabase-Api-Version, Content-Range, Retry-After");
}

CloudApi::CloudApi(auth::Users& users, auth::AuthService& auth, rest::RowStore& rows, Deliver deliver, Publish publish,
                   ApiSettings settings, Clock clock)
    : users_(users),
      auth_(auth),
      rows_(rows),
      deliver_(std::move(deliver)),
      publish_(std::move(publish)),
      settings_(std::move(settings)),
      auth_limit_(settings_.auth_requests_per_address, settings_.auth_window_seconds, std::move(clock)) {}

std::optional<std::string> CloudApi::user_token(const HttpRequest& request) const {
  const std::string authorization = request.header("authorization");
  if (authorization.size() < 7 || !std::equal(authorization.begin(), authorization.begin() + 7, "bearer ",
                                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
    return std::nullopt;
  std::string token = authorization.substr(7);
  if (token == settings_.publishable_key) return std::nullopt;
  return token;
}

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
    if (key.empty()) key = param(*target, "apikey");
    if (key.empty())
      response = json_response(401, {{"message", "No API key found in request"},
                                     {"hint", "No `apikey` request header or url param was found."}});
    else if (!accepts_api_key(key))
      response = json_response(401, {{"message", "Invalid API key"}, {"hint", "Double check your publishable key."}});
    else if (path.starts_with("/auth/v1/"))
      response = handle_auth(request, *target);
    else if (path.starts_with("/rest/v1/"))
      response = handle_rest(request, *target);
    else
      response = json_response(426, {{"message", "Upgrade to a WebSocket to use realtime"}});
    if (path.starts_with("/auth/v1/") && response->header("X-Supabase-Api-Version").empty())
      response->headers.emplace_back("X-Supabase-Api-Version", api_version);
  }
  if (response) add_cors_headers(*response);
  return response;
}

HttpResponse CloudApi::handle_auth(const HttpRequest& request, const Target& target) {
  const std::string route = target.path.substr(std::string_view("/auth/v1").size());
  const bool post = request.method == "POST";
  if (route == "/user" && request.method == "GET") {
    const auto token = user_token(request);
    if (!token) return auth_error({401, "no_authorization", "This endpoint requires a valid Bearer token"});
    const auto identity = auth_.authenticate(*token);
    if (!identity) return auth_error(token_error(identity.error()));
    const auto user = users_.by_id(identity->user_id);
    if (!user) return auth_error({404, "user_not_found", "User from sub claim in JWT does not exist"});
    return auth_response(200, auth::user_json(*user));
  }
  if (route == "/logout" && post) {
    std::string scope = param(target, "scope");
    if (scope.empty()) scope = "global";
    if (scope != "global" && scope != "local" && scope != "others")
      return auth_error({400, "validation_failed", "Unsupported logout scope"});
    const auto token = user_token(request);
    if (!token) return auth_error({401, "no_authorization", "This endpoint requires a valid Bearer token"});
    const auto identity = auth_.authenticate(*token);
    if (!identity) return auth_error(token_error(identity.error()));
    auth_.sign_out(*identity, scope);
    return {204, {{"X-Supabase-Api-Version", std::string(api_version)}}, {}};
  }
  if (!post || (route != "/otp" && route != "/verify" && route != "/token"))
    return auth_error({404, "not_found", "Not found"});
  if (route == "/otp" || route == "/verify") {
    if (const auto wait = auth_limit_.take(request.peer)) {
      HttpResponse refused = auth_error({429, "over_request_rate_limit", "Request rate limit reached"});
      refused.headers.emplace_back("Retry-After", std::to_string(*wait));
      return refused;
    }
  }

  const auto parsed = parse_untrusted(request.body, settings_.json_depth);
  if (!parsed && parsed.error() == JsonProblem::too_deep)
    return auth_error({400, "bad_json", too_deep_message(settings_.json_depth)});
  if (!parsed || !parsed->is_object()) return auth_error({400, "bad_json", "Could not parse request body as JSON"});
  const json& body = *parsed;
  if (route == "/otp") return request_code(body, target);

  std::expected<auth::IssuedSession, ApiError> session;
  if (route == "/verify") {
    const std::string type = text_field(body, "type");
    if (type != "email" && type != "magiclink")
      return auth_error({400, "validation_failed", "Only email codes can be verified"});
    session = auth_.verify_code(text_field(body, "email"), text_field(body, "token"));
  } else if (param(target, "grant_type") == "refresh_token") {
    session = auth_.refresh(text_field(body, "refresh_token"));
  } else if (param(target, "grant_type") == "pkce") {
    session = auth_.exchange_auth_code(text_field(body, "auth_code"), text_field(body, "code_verifier"));
  } else {
    return auth_error({400, "unsupported_grant_type", "Unsupported grant type"});
  }
  if (!session) return auth_error(session.error());
  return auth_response(200, auth::session_json(*session));
}

HttpResponse CloudApi::request_code(const json& body, const Target& target) {
  std::optional<std::string> challenge;
  if (const std::string text = text_field(body, "code_challenge"); !text.empty()) {
    std::string method = text_field(body, "code_challenge_method");
    for (char& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (method != "s256") return auth_error({400, "validation_failed", "Code challenge method must be S256"});
    challenge = text;
  }
  const auto issued = auth_.request_code(text_field(body, "email"), challenge);
  if (!issued) return auth_error(issued.error());
  std::optional<std::string> link;
  if (issued->auth_code) link = sign_in_link(target, *issued->auth_code);
  deliver_(mail::sign_in_message(issued->user.email, issued->code, std::move(link),
                                 auth_.settings().code_seconds / 60));
  log_info("sign-in code issued for user {}", issued->user.id);
  return auth_response(200, json::object());
}

std::string CloudApi::sign_in_link(const Target& target, const std::string& auth_code) const {
  const auto site = link_base(settings_.site_url);
  auto base = site;
  if (const auto redirect = link_base(param(target, "redirect_to"))) {
    const bool allowed = (site && redirect->origin == site->origin) ||
                         std::ranges::find(settings_.redirect_origins, redirect->origin) != settings_.redirect_origins.end();
    if (allowed) base = redirect;
  }
  // Built from the parsed parts, so the link says exactly what was checked.
  std::string destination = base ? base->origin + base->path_and_query : settings_.site_url;
  return destination + (destination.find('?') == std::string::npos ? "?" : "&") + "code=" + auth_code;
}

HttpResponse CloudApi::handle_rest(const HttpRequest& request, const Target& target) {
  const std::string name = target.path.substr(std::string_view("/rest/v1/").size());
  const rest::Table* table = rest::find_table(name);
  if (!table)
    return rest_error({404, "PGRST205", fmt::format("Could not find the table 'public.{}' in the schema cache", name)});
  const bool read = request.method == "GET";
  if (!read && request.method != "POST")
    return rest_error({405, "PGRST117", fmt::format("Unsupported HTTP method: {}", request.method)});
  const std::string profile = request.header(read ? "accept-profile" : "content-profile");
  if (!profile.empty() && profile != "public")
    return rest_error({406, "PGRST106", "The schema must be one of the following: public"});

  std::optional<std::string> user_id;
  if (const auto token = user_token(request)) {
    const auto identity = auth_.authenticate(*token);
    if (!identity) {
      switch (identity.error()) {
        case auth::TokenFailure::expired: return rest_error({401, "PGRST303", "JWT expired"});
        case auth::TokenFailure::session_ended: return rest_error({401, "PGRST301", "JWT session has ended"});
        case auth::TokenFailure::invalid: return rest_error({401, "PGRST301", "JWT could not be verified"});
      }
    }
    user_id = identity->user_id;
  }

  if (read) {
    auto query = rest::parse_read_query(*table, target.params, settings_.json_depth);
    if (!query) return rest_error(query.error());
    if (settings_.max_rows > 0 && (!query->limit || *query->limit > settings_.max_rows)) query->limit = settings_.max_rows;
    query->count_total = rest::parse_preferences(request.header("prefer")).count_exact;
    auto selected = rows_.select(*table, user_id, *query);
    const std::string range = rest::content_range(selected);
    return {200, {{"Content-Type", "application/json; charset=utf-8"}, {"Content-Range", range}}, std::move(selected.json)};
  }

  if (!user_id) {
    ApiError refused = {401, "42501", fmt::format("new row violates row-level security policy for table \"{}\"", name)};
    return rest_error(refused);
  }
  const auto query = rest::parse_write_query(*table, target.params);
  if (!query) return rest_error(query.error());
  const auto body = parse_untrusted(request.body, settings_.json_depth);
  if (!body && body.error() == JsonProblem::too_deep)
    return rest_error({400, "PGRST102", too_deep_message(settings_.json_depth)});
  if (!body) return rest_error({400, "PGRST102", "Empty or invalid json"});
  const auto preferences = rest::parse_preferences(request.header("prefer"));
  auto written = rows_.write(*table, *user_id, *body, *query, preferences.resolution);
  if (!written) return rest_error(written.error());
  for (const auto& change : written->changes) publish_(change);
  if (!preferences.return_representation) return {201, {{"Content-Range", "*/*"}}, {}};
  HttpResponse response = json_response(201, written->rows);
  response.headers.emplace_back("Content-Range", "*/*");
  return response;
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
