#pragma once
// Requests and answers as plain values, so the routes are tested without sockets; the JSON answer
// and the CORS headers every route gives.
#include "cloud/rest/query.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

  // The first value of the query parameter, empty when there is none.
  std::string param(std::string_view name) const;
};
// Nullopt when the request target is not an origin-form path.
std::optional<Target> split_target(std::string_view target);

// The bearer token, unless it is missing or the publishable key (nobody signed in).
std::optional<std::string> user_token(const HttpRequest& request, std::string_view publishable_key);

// The answer to a CORS preflight, and the headers every answer carries.
HttpResponse preflight();
void add_cors_headers(HttpResponse& response);
HttpResponse json_response(int status, const nlohmann::json& body);

}  // namespace zentimo::cloud::api
