/*
 * Handles email sign-in with one-time codes, exchange of authorization codes for sessions,
 * refresh-token rotation, access-token checks and sign-out, all stored in one database.
 * sign_in_codes holds at most one pending code per user. code_failures logs wrong codes per
 * account, and this log survives new codes. auth_sessions and refresh_tokens track sessions and
 * the refresh tokens issued on them. Codes and tokens are stored only as hashes. A successful
 * verify_code, exchange_auth_code or refresh ends in issue(), which writes a refresh token and
 * signs an access token. Sessions ended by refresh reuse or sign-out are passed to the
 * session_ended callback after commit. Database times are milliseconds from clock_; JWT times are
 * seconds.
 */
#include "cloud/auth/auth_service.hpp"

#include "cloud/auth/crypto.hpp"
#include "cloud/auth/jwt.hpp"

#include <fmt/core.h>

namespace zentimo::cloud::auth {

using nlohmann::json;

namespace {

ApiError invalid_code() { return {403, "otp_expired", "Token has expired or is invalid"}; }
ApiError refresh_not_found() { return {400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"}; }

// Refresh tokens and authorization codes are looked up by this hex SHA-256, so the raw values are
// never stored.
std::string token_hash(std::string_view token) { return crypto::hex(crypto::sha256(token)); }

// True only if every character is a base64url letter, digit, '-' or '_'. An empty string passes.
bool is_base64url(std::string_view text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string_view::npos;
}

}  // namespace

// The JSON for an issued session: the access token, a fixed "bearer" type, the expiry as both a
// duration and a time, the refresh token and the user object.
json session_json(const IssuedSession& session) {
  return {
      {"access_token", session.access_token},   {"token_type", "bearer"},
      {"expires_in", session.expires_in},       {"expires_at", session.expires_at},
      {"refresh_token", session.refresh_token}, {"user", user_json(session.user)},
  };
}

AuthService::AuthService(db::Database& db, Users& users, std::string secret, AuthSettings settings, Clock clock,
                         SessionEnded session_ended)
    : db_(db),
      users_(users),
      secret_(std::move(secret)),
      settings_(settings),
      clock_(std::move(clock)),
      session_ended_(std::move(session_ended)) {}

// An HMAC under the service secret over both the user id and the code, so the same six digits hash
// differently for each user.
std::string AuthService::code_hash(const std::string& user_id, std::string_view code) const {
  return crypto::hex(crypto::hmac_sha256(secret_, fmt::format("sign-in-code:{}:{}", user_id, code)));
}

std::expected<IssuedCode, ApiError> AuthService::request_code(std::string_view email,
                                                              const std::optional<std::string>& code_challenge) {
  if (!normalize_email(email)) return std::unexpected(ApiError{400, "validation_failed", "Unable to validate email address: invalid format"});
  // 43 characters is the length of an unpadded base64url SHA-256 digest, which is the S256
  // challenge format.
  if (code_challenge && (code_challenge->size() != 43 || !is_base64url(*code_challenge)))
    return std::unexpected(ApiError{400, "validation_failed", "code challenge does not match the S256 format"});
  const auto user = users_.by_email(email);
  if (!user) return std::unexpected(ApiError{422, "otp_disabled", "Signups not allowed for otp"});

  const std::int64_t now = clock_();
  db::Transaction transaction(db_);
  auto& pending = db_.query("SELECT created_at FROM sign_in_codes WHERE user_id = ?", user->id);
  if (pending.step()) {
    // Example: code created at 10000 ms, resend interval 60 s, now 40000 ms gives wait_ms 30000,
    // which reports 30 seconds. Adding 999 rounds up, so 30001 ms reports 31 seconds.
    const std::int64_t wait_ms = pending.integer(0) + settings_.code_resend_seconds * 1000 - now;
    pending.reset();
    if (wait_ms > 0)
      return std::unexpected(ApiError{
          429, "over_email_send_rate_limit",
          fmt::format("For security purposes, you can only request this after {} seconds.", (wait_ms + 999) / 1000)});
  }
  // A six-digit code. When the client sent a challenge, a random authorization code is also
  // issued, to be exchanged later with the verifier.
  IssuedCode issued{*user, crypto::random_digits(6), std::nullopt};
  std::optional<std::string> auth_code_hash;
  if (code_challenge) {
    issued.auth_code = crypto::random_token(32);
    auth_code_hash = token_hash(*issued.auth_code);
  }
  // INSERT OR REPLACE replaces any earlier pending code for the user and resets failed_attempts to
  // 0, but it leaves the account's code_failures log alone.
  db_.run(
      "INSERT OR REPLACE INTO sign_in_codes (user_id, code_hash, auth_code_hash, code_challenge, created_at, "
      "expires_at, failed_attempts) VALUES (?, ?, ?, ?, ?, ?, 0)",
      user->id, code_hash(user->id, issued.code), auth_code_hash, code_challenge, now,
      now + settings_.code_seconds * 1000);
  transaction.commit();
  return issued;
}

// A per-code counter; verify_code and exchange_auth_code reject the code once it reaches
// code_attempts.
void AuthService::count_failure(const std::string& user_id) {
  db_.run("UPDATE sign_in_codes SET failed_attempts = failed_attempts + 1 WHERE user_id = ?", user_id);
}

bool AuthService::verification_locked(const std::string& user_id) {
  const std::int64_t now = clock_();
  auto& failures = db_.query("SELECT COUNT(*), MAX(failed_at) FROM code_failures WHERE user_id = ? AND failed_at > ?",
                             user_id, now - settings_.code_failure_window_seconds * 1000);
  failures.step();
  // Locked when at least code_failures wrong codes fall inside the failure window and the latest
  // one is newer than the lock period. The lock therefore lifts code_lock_seconds after the last
  // failure, even while the window still holds enough failures.
  const bool locked = failures.integer(0) >= settings_.code_failures &&
                      failures.integer(1) > now - settings_.code_lock_seconds * 1000;
  failures.reset();
  return locked;
}

void AuthService::count_account_failure(const std::string& user_id) {
  const std::int64_t now = clock_();
  // Drops entries older than the window before logging this one, so the table only keeps failures
  // that verification_locked still counts.
  db_.run("DELETE FROM code_failures WHERE user_id = ? AND failed_at <= ?", user_id,
          now - settings_.code_failure_window_seconds * 1000);
  db_.run("INSERT INTO code_failures (user_id, failed_at) VALUES (?, ?)", user_id, now);
}

std::expected<IssuedSession, ApiError> AuthService::verify_code(std::string_view email, std::string_view code) {
  const auto user = users_.by_email(email);
  // An unknown email gets the same answer as a wrong code.
  if (!user) return std::unexpected(invalid_code());
  db::Transaction transaction(db_);
  // A locked account gets the answer of a wrong code, whatever the code.
  if (verification_locked(user->id)) return std::unexpected(invalid_code());
  auto& pending = db_.query("SELECT code_hash, expires_at, failed_attempts FROM sign_in_codes WHERE user_id = ?", user->id);
  if (!pending.step()) return std::unexpected(invalid_code());
  const std::string stored = pending.text(0);
  // The code must be unexpired and must have had fewer than code_attempts failures.
  const bool usable = pending.integer(1) > clock_() && pending.integer(2) < settings_.code_attempts;
  pending.reset();
  if (!usable) return std::unexpected(invalid_code());
  // Compared in constant time so timing does not reveal how much of the hash matched.
  if (!crypto::equal_in_constant_time(stored, code_hash(user->id, code))) {
    count_failure(user->id);
    count_account_failure(user->id);
    // Committed even though the answer is an error, so that both failure counts are kept.
    transaction.commit();
    return std::unexpected(invalid_code());
  }
  // A correct code is single-use. It also clears the account's failure log, and a new session is
  // created.
  db_.run("DELETE FROM sign_in_codes WHERE user_id = ?", user->id);
  db_.run("DELETE FROM code_failures WHERE user_id = ?", user->id);
  IssuedSession session = issue(*user, std::nullopt);
  transaction.commit();
  return session;
}

std::expected<IssuedSession, ApiError> AuthService::exchange_auth_code(std::string_view auth_code,
                                                                       std::string_view verifier) {
  const ApiError not_found{404, "flow_state_not_found", "invalid flow state, no valid flow state found"};
  // An empty code would match no row anyway; it is answered before a transaction is opened.
  if (auth_code.empty()) return std::unexpected(not_found);
  db::Transaction transaction(db_);
  auto& pending = db_.query(
      "SELECT user_id, code_challenge, expires_at, failed_attempts FROM sign_in_codes WHERE auth_code_hash = ?",
      token_hash(auth_code));
  if (!pending.step()) return std::unexpected(not_found);
  const std::string user_id = pending.text(0);
  const std::string challenge = pending.text(1);
  const bool usable = pending.integer(2) > clock_() && pending.integer(3) < settings_.code_attempts;
  pending.reset();
  if (!usable) return std::unexpected(ApiError{403, "flow_state_expired", "invalid flow state, flow state has expired"});
  // PKCE S256 check: the unpadded base64url SHA-256 of the verifier must equal the stored
  // challenge. Wrong verifiers count against the code only, not the account, so after
  // code_attempts of them the flow reports expired.
  if (!crypto::equal_in_constant_time(challenge, crypto::base64url_encode(crypto::sha256(verifier)))) {
    count_failure(user_id);
    transaction.commit();
    return std::unexpected(
        ApiError{403, "bad_code_verifier", "code challenge does not match previously saved code verifier"});
  }
  const auto user = users_.by_id(user_id);
  if (!user) return std::unexpected(not_found);
  // Deleting by user id removes the pending row, so the authorization code and the matching email
  // code both stop working.
  db_.run("DELETE FROM sign_in_codes WHERE user_id = ?", user_id);
  IssuedSession session = issue(*user, std::nullopt);
  transaction.commit();
  return session;
}

std::expected<IssuedSession, ApiError> AuthService::refresh(std::string_view refresh_token) {
  if (refresh_token.empty()) return std::unexpected(refresh_not_found());
  db::Transaction transaction(db_);
  auto& found = db_.query(
      "SELECT t.session_id, t.used_at, s.user_id, s.ended_at FROM refresh_tokens t "
      "JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?",
      token_hash(refresh_token));
  if (!found.step()) return std::unexpected(refresh_not_found());
  const std::string session_id = found.text(0);
  // used_at stays NULL until the token is first refreshed. used_at is read as an integer even when
  // it is NULL; it is only used when used is true.
  const bool used = !found.is_null(1);
  const std::int64_t used_at = found.integer(1);
  const std::string user_id = found.text(2);
  const bool ended = !found.is_null(3);
  found.reset();
  // A token belonging to an ended session is reported as not found.
  if (ended) return std::unexpected(refresh_not_found());

  const std::int64_t now = clock_();
  // Reuse is allowed within refresh_reuse_seconds of the first use, so racing refreshes each get a
  // new token. Example: with 10 s, a token first used at 1000000 ms and sent again at 1005000 ms
  // still refreshes; sent at 1020000 ms, it ends the session.
  if (used && now - used_at > settings_.refresh_reuse_seconds * 1000) {
    // A rotated token came back: someone holds a copy. End the session for every holder.
    end_session(session_id);
    transaction.commit();
    // Reported only after commit, so listeners see the session already ended.
    report_ended({session_id});
    return std::unexpected(ApiError{400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"});
  }
  const auto user = users_.by_id(user_id);
  if (!user) return std::unexpected(refresh_not_found());
  // Only the first use stamps used_at, so the reuse window is measured from the first use.
  if (!used) db_.run("UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ?", now, token_hash(refresh_token));
  // The existing session_id is passed, so the session keeps its id and gains another refresh
  // token.
  IssuedSession session = issue(*user, session_id);
  transaction.commit();
  return session;
}

IssuedSession AuthService::issue(const User& user, std::optional<std::string> session_id) {
  const std::int64_t now = clock_();
  // Without a session id a new session row is created and the user is marked signed in. A refresh
  // reuses its session and skips both steps.
  if (!session_id) {
    session_id = crypto::random_uuid();
    db_.run("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)", *session_id, user.id, now);
    users_.mark_signed_in(user.id);
  }
  IssuedSession session;
  session.refresh_token = crypto::random_token(32);
  db_.run("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)",
          token_hash(session.refresh_token), *session_id, now);
  // The clock gives milliseconds and JWT claims use seconds. Example: now 5000500 ms gives iat
  // 5000, and with 3600 s tokens, exp 8600.
  const std::int64_t issued_at = now / 1000;
  session.expires_in = settings_.access_token_seconds;
  session.expires_at = issued_at + settings_.access_token_seconds;
  session.access_token = jwt::sign(
      {
          {"aud", "authenticated"},
          {"exp", session.expires_at},
          {"iat", issued_at},
          {"sub", user.id},
          {"email", user.email},
          {"role", "authenticated"},
          {"aal", "aal1"},
          {"session_id", *session_id},
          {"is_anonymous", false},
      },
      secret_);
  // Re-read so the returned user reflects mark_signed_in. If the lookup fails, the passed-in user
  // is used instead.
  session.user = users_.by_id(user.id).value_or(user);
  return session;
}

void AuthService::end_session(const std::string& session_id) {
  // The IS NULL guard keeps the first end time if the session is ended twice. Deleting its refresh
  // tokens makes any later refresh find nothing.
  db_.run("UPDATE auth_sessions SET ended_at = ? WHERE id = ? AND ended_at IS NULL", clock_(), session_id);
  db_.run("DELETE FROM refresh_tokens WHERE session_id = ?", session_id);
}

std::expected<Identity, TokenFailure> AuthService::authenticate(std::string_view access_token) {
  const auto claims = jwt::verify(access_token, secret_, clock_() / 1000);
  // Verification failure is split only into expired and invalid. session_ended comes from the
  // database check below.
  if (!claims) return std::unexpected(claims.error() == jwt::Problem::expired ? TokenFailure::expired : TokenFailure::invalid);
  const auto text = [&](const char* key) {
    const auto found = claims->find(key);
    return found != claims->end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  Identity identity{text("sub"), text("email"), text("session_id"), (*claims)["exp"].get<std::int64_t>()};
  // Missing or non-string claims read as empty text, so a token without sub or session_id, or with
  // another role or audience, is rejected.
  if (identity.user_id.empty() || identity.session_id.empty() || text("role") != "authenticated" ||
      text("aud") != "authenticated")
    return std::unexpected(TokenFailure::invalid);

  auto& session = db_.query("SELECT user_id FROM auth_sessions WHERE id = ? AND ended_at IS NULL", identity.session_id);
  // The token's session must still be live and must belong to the same subject. Signing out or
  // detected refresh reuse therefore revokes access tokens before their exp.
  const bool live = session.step() && session.text(0) == identity.user_id;
  session.reset();
  if (!live) return std::unexpected(TokenFailure::session_ended);
  return identity;
}

void AuthService::sign_out(const Identity& identity, std::string_view scope) {
  db::Transaction transaction(db_);
  std::vector<std::string> ended;
  // "local" ends only the caller's session, and "global" ends all of the user's live sessions. Any
  // other scope ends every live session except the caller's.
  if (scope == "local") {
    ended.push_back(identity.session_id);
  } else {
    auto& rows = db_.query("SELECT id FROM auth_sessions WHERE user_id = ? AND ended_at IS NULL", identity.user_id);
    while (rows.step())
      if (scope == "global" || rows.text(0) != identity.session_id) ended.push_back(rows.text(0));
  }
  for (const auto& id : ended) end_session(id);
  transaction.commit();
  // Sent after commit, one callback call per ended session id.
  report_ended(ended);
}

void AuthService::report_ended(const std::vector<std::string>& session_ids) const {
  // With no callback set, nothing is reported.
  if (!session_ended_) return;
  for (const auto& id : session_ids) session_ended_(id);
}

}  // namespace zentimo::cloud::auth
