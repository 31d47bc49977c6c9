#include "cloud/api/auth_routes.hpp"

#include "cloud/log.hpp"
#include "cloud/untrusted_json.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

namespace zentimo::cloud::api {

using nlohmann::json;

namespace {

std::string text_field(const json& body, const char* key) {
  const auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

HttpResponse auth_response(int status, const json& body) {
  HttpResponse response = json_response(status, body);
  response.headers.emplace_back("X-Supabase-Api-Version", auth_api_version);
  return response;
}

HttpResponse auth_error(const ApiError& error) {
  return auth_response(error.status,
                       {{"code", error.code}, {"error_code", error.code}, {"msg", error.message}, {"message", error.message}});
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

AuthRoutes::AuthRoutes(auth::Users& users, auth::AuthService& auth, Deliver deliver, const ApiSettings& settings,
                       Clock clock)
    : users_(users),
      auth_(auth),
      deliver_(std::move(deliver)),
      settings_(settings),
      auth_limit_(settings.auth_requests_per_address, settings.auth_window_seconds, std::move(clock)) {}

HttpResponse AuthRoutes::handle(const HttpRequest& request, const Target& target) {
  const std::string route = target.path.substr(std::string_view("/auth/v1").size());
  const bool post = request.method == "POST";
  if (route == "/user" && request.method == "GET") {
    const auto token = user_token(request, settings_.publishable_key);
    if (!token) return auth_error({401, "no_authorization", "This endpoint requires a valid Bearer token"});
    const auto identity = auth_.authenticate(*token);
    if (!identity) return auth_error(token_error(identity.error()));
    const auto user = users_.by_id(identity->user_id);
    if (!user) return auth_error({404, "user_not_found", "User from sub claim in JWT does not exist"});
    return auth_response(200, auth::user_json(*user));
  }
  if (route == "/logout" && post) {
    std::string scope = target.param("scope");
    if (scope.empty()) scope = "global";
    if (scope != "global" && scope != "local" && scope != "others")
      return auth_error({400, "validation_failed", "Unsupported logout scope"});
    const auto token = user_token(request, settings_.publishable_key);
    if (!token) return auth_error({401, "no_authorization", "This endpoint requires a valid Bearer token"});
    const auto identity = auth_.authenticate(*token);
    if (!identity) return auth_error(token_error(identity.error()));
    auth_.sign_out(*identity, scope);
    return {204, {{"X-Supabase-Api-Version", std::string(auth_api_version)}}, {}};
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
  } else if (target.param("grant_type") == "refresh_token") {
    session = auth_.refresh(text_field(body, "refresh_token"));
  } else if (target.param("grant_type") == "pkce") {
    session = auth_.exchange_auth_code(text_field(body, "auth_code"), text_field(body, "code_verifier"));
  } else {
    return auth_error({400, "unsupported_grant_type", "Unsupported grant type"});
  }
  if (!session) return auth_error(session.error());
  return auth_response(200, auth::session_json(*session));
}

HttpResponse AuthRoutes::request_code(const json& body, const Target& target) {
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

std::string AuthRoutes::sign_in_link(const Target& target, const std::string& auth_code) const {
  const auto site = link_base(settings_.site_url);
  auto base = site;
  if (const auto redirect = link_base(target.param("redirect_to"))) {
    const bool allowed = (site && redirect->origin == site->origin) ||
                         std::ranges::find(settings_.redirect_origins, redirect->origin) != settings_.redirect_origins.end();
    if (allowed) base = redirect;
  }
  // Built from the parsed parts, so the link says exactly what was checked.
  std::string destination = base ? base->origin + base->path_and_query : settings_.site_url;
  return destination + (destination.find('?') == std::string::npos ? "?" : "&") + "code=" + auth_code;
}

}  // namespace zentimo::cloud::api
