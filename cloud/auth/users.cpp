/*
 * Keeps accounts in the users table through the Database wrapper. Every address that reaches a
 * query first passes normalize_email, so case or surrounding spaces never lead to a second account
 * or a missed lookup. Rows are read into User by read_user in a fixed column order shared by every
 * SELECT. user_json turns a User into the JSON object the auth routes return.
 */
#include "cloud/auth/users.hpp"

#include "cloud/auth/crypto.hpp"

#include <algorithm>
#include <cctype>

namespace zentimo::cloud::auth {

std::optional<std::string> normalize_email(std::string_view email) {
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.front()))) email.remove_prefix(1);
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.back()))) email.remove_suffix(1);
  std::string result(email);
  std::ranges::transform(result, result.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto at = result.find('@');
  const bool valid = result.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < result.size() &&
                     result.find('@', at + 1) == std::string::npos &&
                     std::ranges::none_of(result, [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
  if (!valid) return std::nullopt;
  return result;
}

nlohmann::json user_json(const User& user) {
  const std::string created = iso_timestamp(user.created_at);
  const nlohmann::json last_sign_in =
      user.last_sign_in_at ? nlohmann::json(iso_timestamp(*user.last_sign_in_at)) : nlohmann::json(nullptr);
  return {
      {"id", user.id},
      {"aud", "authenticated"},
      {"role", "authenticated"},
      {"email", user.email},
      {"email_confirmed_at", created},
      {"phone", ""},
      {"confirmed_at", created},
      {"last_sign_in_at", last_sign_in},
      {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
      {"user_metadata", nlohmann::json::object()},
      {"identities", nlohmann::json::array()},
      {"created_at", created},
      {"updated_at", last_sign_in.is_null() ? nlohmann::json(created) : last_sign_in},
      {"is_anonymous", false},
  };
}

Users::Users(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

std::optional<User> Users::add(std::string_view email) {
  const auto normalized = normalize_email(email);
  // A duplicate address gives nullopt instead of a second row.
  if (!normalized || by_email(*normalized)) return std::nullopt;
  // New id is a random UUID; created_at comes from the injected clock in milliseconds.
  User user{crypto::random_uuid(), *normalized, clock_(), std::nullopt};
  db_.run("INSERT INTO users (id, email, created_at) VALUES (?, ?, ?)", user.id, user.email, user.created_at);
  return user;
}

namespace {
User read_user(const db::Statement& row) {
  // Column order: id, email, created_at, last_sign_in_at; a NULL sign-in time stays nullopt.
  User user{row.text(0), row.text(1), row.integer(2), std::nullopt};
  if (!row.is_null(3)) user.last_sign_in_at = row.integer(3);
  return user;
}
}  // namespace

std::vector<User> Users::list() {
  std::vector<User> users;
  auto& rows = db_.query("SELECT id, email, created_at, last_sign_in_at FROM users ORDER BY email");
  while (rows.step()) users.push_back(read_user(rows));
  return users;
}

bool Users::remove(std::string_view email) {
  const auto normalized = normalize_email(email);
  // True only when the delete reports a changed row, so an unknown or invalid address gives false.
  return normalized && db_.run("DELETE FROM users WHERE email = ?", *normalized) > 0;
}

bool Users::unlock(std::string_view email) {
  const auto user = by_email(email);
  if (!user) return false;
  // Deleting the account's code_failures rows is what lifts the lock; true even when there were
  // none.
  db_.run("DELETE FROM code_failures WHERE user_id = ?", user->id);
  return true;
}

std::optional<User> Users::one(std::string_view sql, std::string_view key) {
  auto& rows = db_.query(sql, key);
  if (!rows.step()) return std::nullopt;
  User user = read_user(rows);
  // Only the first row is read, then the statement is reset so its next use starts fresh.
  rows.reset();
  return user;
}

std::optional<User> Users::by_email(std::string_view email) {
  const auto normalized = normalize_email(email);
  if (!normalized) return std::nullopt;
  return one("SELECT id, email, created_at, last_sign_in_at FROM users WHERE email = ?", *normalized);
}

std::optional<User> Users::by_id(std::string_view id) {
  // Ids are matched exactly as given, without normalization.
  return one("SELECT id, email, created_at, last_sign_in_at FROM users WHERE id = ?", id);
}

void Users::mark_signed_in(const std::string& id) {
  db_.run("UPDATE users SET last_sign_in_at = ? WHERE id = ?", clock_(), id);
}

}  // namespace zentimo::cloud::auth
