#pragma once
// The sign-in routes under /auth/v1: code requests and verification, the PKCE exchange, refresh,
// the user and sign-out, answered in the hosted service's shapes with its API version header.
#include "cloud/api/address_limit.hpp"
#include "cloud/api/api_settings.hpp"
#include "cloud/api/message.hpp"
#include "cloud/auth/auth_service.hpp"
#include "cloud/mail/message.hpp"

#include <functional>

namespace zentimo::cloud::api {

// Sent on every auth answer.
inline constexpr std::string_view auth_api_version = "2024-01-01";

class AuthRoutes {
 public:
  using Deliver = std::function<void(const mail::Message&)>;

  // Bodies here are a few short fields (a code request, with its challenge, is the largest): a
  // larger one is refused before it is read, so no client makes the server parse megabytes here.
  static constexpr std::size_t body_bytes = 16 * 1024;

  // `settings` outlives the routes; its site address may change once the port is known.
  AuthRoutes(auth::Users& users, auth::AuthService& auth, Deliver deliver, const ApiSettings& settings, Clock clock);

  // A request under /auth/v1 whose publishable key was accepted.
  HttpResponse handle(const HttpRequest& request, const Target& target);

 private:
  HttpResponse request_code(const nlohmann::json& body, const Target& target);
  std::string sign_in_link(const Target& target, const std::string& auth_code) const;

  auth::Users& users_;
  auth::AuthService& auth_;
  Deliver deliver_;
  const ApiSettings& settings_;
  AddressLimit auth_limit_;
};

}  // namespace zentimo::cloud::api
