#pragma once
// E-mail code sign-in, sessions and tokens.
//
// Codes are six random digits, stored as an HMAC under the server secret, single use, expiring,
// and burnt after a few wrong attempts. Wrong codes also count against the account across codes:
// past a ceiling within a window, verification is locked for a while, even with the right code. Access tokens are HS256 JWTs; refresh tokens are random,
// stored hashed and rotated on every use; presenting a used one after a short grace ends its session.
#include "cloud/error.hpp"
#include "cloud/auth/users.hpp"

#include <expected>
#include <functional>

namespace zentimo::cloud::auth {

struct AuthSettings {
  std::int64_t access_token_seconds = 3600;
  std::int64_t code_seconds = 600;
  std::int64_t code_resend_seconds = 60;
  int code_attempts = 5;  // per code
  int code_failures = 10;  // per account within the window, then verification is locked
  std::int64_t code_failure_window_seconds = 3600;
  std::int64_t code_lock_seconds = 900;
  // A used refresh token still refreshes this long after its use (two tabs refreshing at once).
  std::int64_t refresh_reuse_seconds = 10;
};

struct IssuedCode {
  User user;
  std::string code;
  // Set when the request carried a PKCE challenge: exchanged with the verifier for a session.
  std::optional<std::string> auth_code;
};

struct IssuedSession {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;
  std::int64_t expires_at = 0;
  User user;
};

nlohmann::json session_json(const IssuedSession& session);

// Who an access token speaks for.
struct Identity {
  std::string user_id;
  std::string email;
  std::string session_id;
  std::int64_t expires_at = 0;  // seconds since the epoch
};

enum class TokenFailure { invalid, expired, session_ended };

class AuthService {
 public:
  // Told of every session that ended (signed out or revoked), after the change is committed.
  using SessionEnded = std::function<void(const std::string& session_id)>;

  AuthService(db::Database& db, Users& users, std::string secret, AuthSettings settings, Clock clock,
              SessionEnded session_ended = {});

  // `code_challenge` is base64url(SHA-256(verifier)) for the PKCE flow.
  std::expected<IssuedCode, ApiError> request_code(std::string_view email,
                                                   const std::optional<std::string>& code_challenge);
  std::expected<IssuedSession, ApiError> verify_code(std::string_view email, std::string_view code);
  std::expected<IssuedSession, ApiError> exchange_auth_code(std::string_view auth_code, std::string_view verifier);
  std::expected<IssuedSession, ApiError> refresh(std::string_view refresh_token);

  std::expected<Identity, TokenFailure> authenticate(std::string_view access_token);
  // "local": this session; "others": every other session of the user; "global": all of them.
  void sign_out(const Identity& identity, std::string_view scope);

  const AuthSettings& settings() const { return settings_; }

 private:
  std::string code_hash(const std::string& user_id, std::string_view code) const;
  IssuedSession issue(const User& user, std::optional<std::string> session_id);
  void end_session(const std::string& session_id);
  // Counts a failed attempt against a pending code.
  void count_failure(const std::string& user_id);
  // Wrong codes across codes: the account is locked while the ceiling is reached and the last
  // failure is more recent than the lock time.
  bool verification_locked(const std::string& user_id);
  void count_account_failure(const std::string& user_id);
  void report_ended(const std::vector<std::string>& session_ids) const;

  db::Database& db_;
  Users& users_;
  std::string secret_;
  AuthSettings settings_;
  Clock clock_;
  SessionEnded session_ended_;
};

}  // namespace zentimo::cloud::auth
