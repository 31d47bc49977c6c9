#pragma once
// The table routes under /rest/v1 in PostgREST's dialect: reads of the signed-in user's rows and
// upserts, each committed change handed on to the realtime channels.
#include "cloud/api/api_settings.hpp"
#include "cloud/api/message.hpp"
#include "cloud/auth/auth_service.hpp"
#include "cloud/rest/row_store.hpp"

#include <functional>

namespace zentimo::cloud::api {

class RestRoutes {
 public:
  using Publish = std::function<void(const rest::Change&)>;

  // `settings` outlives the routes.
  RestRoutes(auth::AuthService& auth, rest::RowStore& rows, Publish publish, const ApiSettings& settings);

  // A request under /rest/v1 whose publishable key was accepted.
  HttpResponse handle(const HttpRequest& request, const Target& target);

 private:
  auth::AuthService& auth_;
  rest::RowStore& rows_;
  Publish publish_;
  const ApiSettings& settings_;
};

}  // namespace zentimo::cloud::api
