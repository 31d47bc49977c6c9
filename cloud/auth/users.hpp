#pragma once
// Accounts. They are made only by the administrator's `users add`, never by a code request.
#include "cloud/clock.hpp"
#include "cloud/db/database.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zentimo::cloud::auth {

struct User {
  std::string id;
  std::string email;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> last_sign_in_at;
};

// Lower-cased and trimmed; nullopt when it does not look like an address.
std::optional<std::string> normalize_email(std::string_view email);

// The user object of the auth routes.
nlohmann::json user_json(const User& user);

class Users {
 public:
  Users(db::Database& db, Clock clock);

  // Nullopt when the address is invalid or already taken.
  std::optional<User> add(std::string_view email);
  std::vector<User> list();
  // Removes the account with its codes and sessions; its table rows stay.
  bool remove(std::string_view email);
  // Forgets the account's wrong codes, which lifts a verification lock; false for no such account.
  bool unlock(std::string_view email);

  std::optional<User> by_email(std::string_view email);
  std::optional<User> by_id(std::string_view id);
  void mark_signed_in(const std::string& id);

 private:
  std::optional<User> one(std::string_view sql, std::string_view key);

  db::Database& db_;
  Clock clock_;
};

}  // namespace zentimo::cloud::auth
