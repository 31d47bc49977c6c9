#pragma once
// Shared by the unit tests: an in-memory store with a clock the test moves by hand.
#include "cloud/auth/auth_service.hpp"
#include "cloud/db/schema.hpp"
#include "cloud/rest/row_store.hpp"

namespace zentimo::cloud::testing {

struct Store {
  std::int64_t now = 1'750'000'000'000;
  Clock clock = [this] { return now; };
  db::Database db{":memory:"};
  bool schema_ready = (db::prepare_schema(db), true);
  auth::Users users{db, clock};
  std::vector<std::string> ended_sessions;
  auth::AuthService auth{db, users, "unit-test-secret-0123456789abcdef", auth::AuthSettings{}, clock,
                         [this](const std::string& session_id) { ended_sessions.push_back(session_id); }};
  rest::RowStore rows{db, clock};

  // A signed-in session of a new user.
  auth::IssuedSession sign_in(const std::string& email) {
    if (!users.by_email(email)) users.add(email);
    const auto code = auth.request_code(email, std::nullopt);
    now += auth.settings().code_resend_seconds * 1000;
    return auth.verify_code(email, code.value().code).value();
  }
};

}  // namespace zentimo::cloud::testing
