/*
 * Serves table reads and writes under /rest/v1 with PostgREST-style errors. handle checks in
 * order: the table name, the method, the schema profile, then the optional bearer token, so an
 * unknown table is reported before a bad token. Reads run for signed-in and anonymous callers.
 * Writes need a user, and each change the row store reports is passed to the publish callback
 * after a successful write. The settings supply the publishable key, the JSON depth limit and the
 * row cap.
 */
#include "cloud/api/rest_routes.hpp"

#include "cloud/untrusted_json.hpp"

#include <fmt/core.h>

namespace zentimo::cloud::api {

using nlohmann::json;

namespace {

HttpResponse rest_error(const ApiError& error) {
  // An empty details or hint string becomes JSON null rather than "".
  const auto or_null = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
  return json_response(error.status, {{"code", error.code},
                                      {"details", or_null(error.details)},
                                      {"hint", or_null(error.hint)},
                                      {"message", error.message}});
}

}  // namespace

RestRoutes::RestRoutes(auth::AuthService& auth, rest::RowStore& rows, Publish publish, const ApiSettings& settings)
    : auth_(auth), rows_(rows), publish_(std::move(publish)), settings_(settings) {}

HttpResponse RestRoutes::handle(const HttpRequest& request, const Target& target) {
  // Expects a path that starts with the prefix: "/rest/v1/tasks" gives the table name "tasks".
  const std::string name = target.path.substr(std::string_view("/rest/v1/").size());
  const rest::Table* table = rest::find_table(name);
  if (!table)
    return rest_error({404, "PGRST205", fmt::format("Could not find the table 'public.{}' in the schema cache", name)});
  const bool read = request.method == "GET";
  if (!read && request.method != "POST")
    return rest_error({405, "PGRST117", fmt::format("Unsupported HTTP method: {}", request.method)});
  // Reads name their schema in Accept-Profile and writes in Content-Profile. A missing header is
  // treated as public.
  const std::string profile = request.header(read ? "accept-profile" : "content-profile");
  if (!profile.empty() && profile != "public")
    return rest_error({406, "PGRST106", "The schema must be one of the following: public"});

  std::optional<std::string> user_id;
  // No token, or only the publishable key, leaves user_id empty, and the request goes on as
  // anonymous. A token that is present but rejected stops the request with 401.
  if (const auto token = user_token(request, settings_.publishable_key)) {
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
    // Caps the row count when max_rows is positive. With max_rows 1000, a missing limit or a limit
    // of 5000 becomes 1000, and a limit of 50 stays 50. A max_rows of 0 turns the cap off.
    if (settings_.max_rows > 0 && (!query->limit || *query->limit > settings_.max_rows)) query->limit = settings_.max_rows;
    // An exact total is counted only when the Prefer header asks for it. content_range then builds
    // the Content-Range header from what select returned.
    query->count_total = rest::parse_preferences(request.header("prefer")).count_exact;
    auto selected = rows_.select(*table, user_id, *query);
    const std::string range = rest::content_range(selected);
    return {200, {{"Content-Type", "application/json; charset=utf-8"}, {"Content-Range", range}}, std::move(selected.json)};
  }

  // Anonymous writes get the row-level security error, not a JWT error, because no token was given
  // at all.
  if (!user_id) {
    ApiError refused = {401, "42501", fmt::format("new row violates row-level security policy for table \"{}\"", name)};
    return rest_error(refused);
  }
  const auto query = rest::parse_write_query(*table, target.params);
  if (!query) return rest_error(query.error());
  const auto body = parse_untrusted(request.body, settings_.json_depth);
  // A body nested deeper than json_depth gets its own message. Any other parse failure, including
  // an empty body, gets the generic one.
  if (!body && body.error() == JsonProblem::too_deep)
    return rest_error({400, "PGRST102", too_deep_message(settings_.json_depth)});
  if (!body) return rest_error({400, "PGRST102", "Empty or invalid json"});
  const auto preferences = rest::parse_preferences(request.header("prefer"));
  // The conflict resolution comes from the Prefer header.
  auto written = rows_.write(*table, *user_id, *body, *query, preferences.resolution);
  if (!written) return rest_error(written.error());
  // Changes are published only after the write succeeded, one call per change.
  for (const auto& change : written->changes) publish_(change);
  // Without return=representation the answer is 201 with an empty body. Otherwise the written rows
  // are returned as JSON, with the same Content-Range.
  if (!preferences.return_representation) return {201, {{"Content-Range", "*/*"}}, {}};
  HttpResponse response = json_response(201, written->rows);
  response.headers.emplace_back("Content-Range", "*/*");
  return response;
}

}  // namespace zentimo::cloud::api
