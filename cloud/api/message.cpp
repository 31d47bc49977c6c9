/*
 * Models HTTP requests and responses as plain values and supplies the pieces every route shares:
 * header lookup, splitting a request target into a decoded path and query parameters, reading the
 * caller's bearer token, and building JSON and CORS answers. A route receives an HttpRequest
 * together with the Target from split_target, may call user_token, and builds its answer with
 * json_response. preflight and add_cors_headers supply the cross-origin headers.
 */
#include "cloud/api/message.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

namespace zentimo::cloud::api {

using nlohmann::json;

// An exact, case-sensitive map lookup, so callers must ask with the lower-case name. A missing
// header gives an empty string.
std::string HttpRequest::header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

// Scans the header list in order and returns the first match, compared case-sensitively. A missing
// header gives an empty string.
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

std::string Target::param(std::string_view name) const {
  for (const auto& [key, value] : params)
    if (key == name) return value;
  return {};
}

std::optional<Target> split_target(std::string_view text) {
  const auto parsed = boost::urls::parse_origin_form(text);
  if (!parsed) return std::nullopt;
  Target target{std::string(parsed->path()), {}};
  // Query parameters keep their order and duplicates, so param() sees the first value given for a
  // name.
  for (const auto& item : parsed->params()) target.params.emplace_back(item.key, item.value);
  return target;
}

std::optional<std::string> user_token(const HttpRequest& request, std::string_view publishable_key) {
  const std::string authorization = request.header("authorization");
  // The first seven characters are lower-cased and compared with "bearer ", so any case of the
  // scheme is accepted: "Bearer abc" yields "abc". A header shorter than that gives nullopt.
  if (authorization.size() < 7 || !std::equal(authorization.begin(), authorization.begin() + 7, "bearer ",
                                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
    return std::nullopt;
  std::string token = authorization.substr(7);
  // A client that is not signed in sends the publishable key as its bearer token, so that value
  // counts as no user.
  if (token == publishable_key) return std::nullopt;
  return token;
}

// With the replace handler, bytes that are not valid UTF-8 are written as U+FFFD, so dump does not
// throw.
HttpResponse json_response(int status, const json& body) {
  // Names and values from the request are echoed in error messages, and may be any bytes.
  return {status,
          {{"Content-Type", "application/json; charset=utf-8"}},
          body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

HttpResponse preflight() {
  HttpResponse response{200, {}, {}};
  // This assignment replaces the whole header list, so it must come before add_cors_headers, which
  // appends to it.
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
  // Appended, not replaced, so calling this twice duplicates both headers.
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", "X-Supabase-Api-Version, Content-Range, Retry-After");
}

}  // namespace zentimo::cloud::api
