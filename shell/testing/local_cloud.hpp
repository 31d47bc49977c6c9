#pragma once
// zentimo-cloud for tests of the real shell: the pages built without a backend setting (as `make
// test` builds them) talk to http://127.0.0.1:54321, so the cloud listens there, on a fresh data
// folder holding one account. Only one test at a time can have it: such tests carry the ctest
// RESOURCE_LOCK "cloud-54321" (see shell/tests/CMakeLists.txt).
//
//   LocalCloud cloud;                        // started, with the account "ada@example.com"
//   cloud.add_customer(id, "Acme Studio");   // REST as that user (it signs in over the API once)
//   cloud.timer_state();                     // the user's `active_timer_states` row's state
//   cloud.account();                         // its e-mail and mailbox, for sign_in (page.hpp)
//   cloud.stop(); cloud.start();             // SIGTERM and wait; again on the same data
//   LocalCloud short("ada@example.com", 15); // access tokens that expire after 15 s
//
// Calls block the calling thread briefly (local HTTP); none of them runs a main loop.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/child_process.hpp"
#include "platform/result.hpp"

namespace zentimo::shell::testing {

inline constexpr int kCloudPort = 54321;
inline constexpr const char* kCloudUrl = "http://127.0.0.1:54321";

// An account and where its sign-in messages land.
struct Account {
  std::string email;
  std::filesystem::path mailbox;
};

// Timestamps as the pages write them ("2025-03-01T09:30:00.000Z"), and any of the cloud's back to
// milliseconds since the epoch (-1 when unreadable).
std::string iso_timestamp(std::int64_t ms);
std::int64_t timestamp_ms(const std::string& text);

// Codes of the sign-in messages to the account, oldest first.
std::vector<std::string> mailed_codes(const Account& account);

class LocalCloud {
 public:
  // Makes the data folder and the account, then starts serving; ok() tells whether it did. A
  // token lifetime above 0 is the cloud's access token lifetime in seconds.
  explicit LocalCloud(std::string email = "ada@example.com", int token_lifetime_s = 0);
  ~LocalCloud();  // stops the server and removes its data
  LocalCloud(const LocalCloud&) = delete;
  LocalCloud& operator=(const LocalCloud&) = delete;

  bool ok() const { return running() && !user_id_.empty(); }
  // Waits for the port while another process holds it (up to three minutes).
  Result<> start();
  // SIGTERM, then waits for the exit; fails unless it ended with status 0.
  Result<> stop();
  bool running() const { return cloud_.has_value(); }

  Account account() const { return {email_, root_ / "data" / "mailbox"}; }
  const std::string& user_id() const { return user_id_; }
  // What the server wrote to standard error, for failure messages.
  std::string log() const;

  // REST as the user: GET /rest/v1/<path_and_query>, and an insert-or-update of one row by id.
  Result<nlohmann::json> get(std::string_view path_and_query);
  Result<> upsert(std::string_view table, const nlohmann::json& row);
  // A pinned, active customer of the user (90 EUR an hour) with this id (a UUID) and name.
  Result<> add_customer(std::string_view id, std::string_view name);
  // The `state` of the user's `active_timer_states` row; null without one.
  Result<nlohmann::json> timer_state();

 private:
  Result<> start_once();
  Result<> sign_in_over_api();
  Result<> signed_in();  // signs in when there is no token or a short-lived one is aging

  std::string email_;
  std::string user_id_;
  std::filesystem::path root_;  // data/ and cloud.log
  std::optional<platform::ChildProcess> cloud_;
  int token_lifetime_s_;
  std::string access_token_;
  std::chrono::steady_clock::time_point token_issued_;
};

}  // namespace zentimo::shell::testing
