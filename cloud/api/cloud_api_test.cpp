#include "cloud/api/cloud_api.hpp"

#include "cloud/auth/crypto.hpp"
#include "cloud/test_support.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace zentimo::cloud::api {
namespace {

using nlohmann::json;

constexpr const char* key = "zentimo-local-publishable-key";

class CloudApiTest : public ::testing::Test {
 protected:
  void SetUp() override { store.users.add("ada@example.com"); }

  HttpResponse call(std::string method, std::string target, std::string body = "", std::string token = key,
                    std::unordered_map<std::string, std::string> headers = {}) {
    headers.emplace("apikey", key);
    headers.emplace("authorization", "Bearer " + token);
    auto response = api.handle({std::move(method), std::move(target), std::move(headers), std::move(body)});
    EXPECT_TRUE(response);
    return response.value_or(HttpResponse{});
  }

  std::string sign_in(const std::string& email = "ada@example.com") {
    EXPECT_EQ(call("POST", "/auth/v1/otp", json{{"email", email}, {"create_user", false}}.dump()).status, 200);
    const auto response = call("POST", "/auth/v1/verify",
                               json{{"email", email}, {"token", mail.back().code}, {"type", "email"}}.dump());
    EXPECT_EQ(response.status, 200);
    store.now += 60'000;
    return json::parse(response.body)["access_token"].get<std::string>();
  }

  testing::Store store;
  std::vector<mail::Message> mail;
  std::vector<rest::Change> changes;
  CloudApi api{store.users, store.auth, store.rows, [this](const mail::Message& m) { mail.push_back(m); },
               [this](const rest::Change& c) { changes.push_back(c); }, ApiSettings{}, store.clock};
};

TEST_F(CloudApiTest, PreflightAndCorsHeaders) {
  const auto response = api.handle({"OPTIONS", "/rest/v1/customers", {}, {}}).value();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(response.header("Access-Control-Allow-Headers").find("x-supabase-api-version"), std::string::npos);
  EXPECT_NE(response.header("Access-Control-Expose-Headers").find("Content-Range"), std::string::npos);
  EXPECT_EQ(call("GET", "/rest/v1/customers?select=*").header("Access-Control-Allow-Origin"), "*");
}

TEST_F(CloudApiTest, TheApiKeyIsRequired) {
  EXPECT_EQ(api.handle({"GET", "/rest/v1/customers", {}, {}})->status, 401);
  EXPECT_EQ(api.handle({"GET", "/auth/v1/user", {{"apikey", "wrong"}}, {}})->status, 401);
  EXPECT_FALSE(api.handle({"GET", "/login/", {}, {}}));
  EXPECT_EQ(api.handle({"POST", "/api/auth/app-review/session", {}, "{}"})->status, 404);
}

TEST_F(CloudApiTest, SignInThenReadAndWriteOwnRows) {
  const std::string token = sign_in();
  const auto user = call("GET", "/auth/v1/user", "", token);
  ASSERT_EQ(user.status, 200);
  const std::string id = json::parse(user.body)["id"];
  EXPECT_EQ(user.header("X-Supabase-Api-Version"), "2024-01-01");

  const json row = {{"owner_user_id", id}, {"state", {{"kind", "idle"}}}, {"updated_at", "2025-03-01T09:30:00.000Z"}};
  json stored = row;
  stored["away"] = nullptr;
  const auto written = call("POST", "/rest/v1/active_timer_states?on_conflict=owner_user_id&select=*", row.dump(), token,
                            {{"prefer", "resolution=merge-duplicates,return=representation"}});
  ASSERT_EQ(written.status, 201);
  EXPECT_EQ(json::parse(written.body), json::array({stored}));
  ASSERT_EQ(changes.size(), 1u);

  const auto read = call("GET", "/rest/v1/active_timer_states?select=*&owner_user_id=eq." + id, "", token);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(json::parse(read.body), json::array({stored}));
  EXPECT_EQ(read.header("Content-Range"), "0-0/*");

  const auto minimal = call("POST", "/rest/v1/active_timer_states", row.dump(), token,
                            {{"prefer", "resolution=merge-duplicates,return=minimal"}});
  EXPECT_EQ(minimal.status, 201);
  EXPECT_TRUE(minimal.body.empty());
}

TEST_F(CloudApiTest, AnOlderTimerStateAnswersLikeASuccessAndChangesNothing) {
  const std::string token = sign_in();
  const std::string id = json::parse(call("GET", "/auth/v1/user", "", token).body)["id"];
  const auto upsert = [&](const char* kind, const char* updated_at) {
    const json row = {{"owner_user_id", id}, {"state", {{"kind", kind}}}, {"updated_at", updated_at}};
    // What the pages send for upsert(row, {onConflict: "owner_user_id"}).
    return call("POST", "/rest/v1/active_timer_states?on_conflict=owner_user_id", row.dump(), token,
                {{"prefer", "resolution=merge-duplicates"}, {"content-profile", "public"}});
  };
  const auto newer = upsert("running", "2025-03-01T10:00:00.25+00:00");
  ASSERT_EQ(newer.status, 201);
  ASSERT_EQ(changes.size(), 1u);

  // A device that was offline sends its older idle state; its text sorts after the stored one.
  const auto older = upsert("idle", "2025-03-01T10:00:00.2Z");
  EXPECT_EQ(older.status, newer.status);
  EXPECT_EQ(older.body, newer.body);
  EXPECT_EQ(older.header("Content-Range"), newer.header("Content-Range"));
  EXPECT_EQ(changes.size(), 1u);
  const auto read = json::parse(call("GET", "/rest/v1/active_timer_states?select=*", "", token).body);
  EXPECT_EQ(read.at(0)["state"]["kind"], "running");
}

TEST_F(CloudApiTest, ReadsAreCappedAtMaxRowsAndTellTheRange) {
  ApiSettings capped;
  capped.max_rows = 2;
  CloudApi paged{store.users, store.auth, store.rows, [this](const mail::Message& m) { mail.push_back(m); },
                 [](const rest::Change&) {}, capped, store.clock};
  const std::string token = sign_in();
  const std::string id = json::parse(call("GET", "/auth/v1/user", "", token).body)["id"];
  for (const char* customer : {"00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-000000000002",
                               "00000000-0000-4000-8000-000000000003"})
    ASSERT_EQ(call("POST", "/rest/v1/customers", json{{"id", customer}, {"owner_user_id", id}, {"name", "Acme"},
                                                      {"currency", "EUR"}}.dump(), token).status, 201);
  const auto read = [&](const std::string& query, const std::string& prefer) {
    return *paged.handle({"GET", "/rest/v1/customers?select=id&owner_user_id=eq." + id + query,
                          {{"apikey", key}, {"authorization", "Bearer " + token}, {"prefer", prefer}}, {}});
  };
  const auto first = read("&order=id.asc", "count=exact");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(json::parse(first.body).size(), 2u);
  EXPECT_EQ(first.header("Content-Range"), "0-1/3");
  const auto rest = read("&order=id.asc&offset=2&limit=1000", "");
  EXPECT_EQ(json::parse(rest.body), json::parse(R"([{"id":"00000000-0000-4000-8000-000000000003"}])"));
  EXPECT_EQ(rest.header("Content-Range"), "2-2/*");
  EXPECT_EQ(read("&limit=1", "count=exact").header("Content-Range"), "0-0/3");
  // No cap by default.
  EXPECT_EQ(json::parse(call("GET", "/rest/v1/customers?select=id", "", token).body).size(), 3u);
  EXPECT_EQ(call("GET", "/rest/v1/customers?select=id&order=name", "", token).status, 400);
}

TEST_F(CloudApiTest, NamesThatAreNotUtf8AreAnsweredNotFailed) {
  const std::string token = sign_in();
  const struct {
    std::string target;
    int status;
    std::string code;
  } cases[] = {
      {"/rest/v1/custo%FFmers?select=*", 404, "PGRST205"},
      {"/rest/v1/customers?select=id,%C3%28", 400, "42703"},
      {"/rest/v1/customers?%E2%82=eq.1", 400, "42703"},
      {"/rest/v1/customers?id=eq.%FF%FE", 400, "22P02"},
      {"/rest/v1/customers?name=like.%80", 400, "PGRST100"},
  };
  for (const auto& [target, status, code] : cases) {
    const auto response = call("GET", target, "", token);
    EXPECT_EQ(response.status, status) << target;
    const json body = json::parse(response.body);
    EXPECT_EQ(body["code"], code) << target;
    EXPECT_NE(body["message"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos) << target;
  }
}

TEST_F(CloudApiTest, ErrorsUseTheHostedShapes) {
  const auto otp = call("POST", "/auth/v1/otp", R"({"email":"eve@example.com","create_user":true})");
  EXPECT_EQ(otp.status, 422);
  const json auth_error = json::parse(otp.body);
  EXPECT_EQ(auth_error["code"], "otp_disabled");
  EXPECT_EQ(auth_error["error_code"], "otp_disabled");
  EXPECT_TRUE(auth_error["msg"].is_string());
  EXPECT_FALSE(store.users.by_email("eve@example.com"));

  const std::string token = sign_in();
  const auto missing_table = call("GET", "/rest/v1/invoices?select=*", "", token);
  EXPECT_EQ(missing_table.status, 404);
  const json rest_error = json::parse(missing_table.body);
  EXPECT_EQ(rest_error["code"], "PGRST205");
  EXPECT_TRUE(rest_error.contains("details") && rest_error.contains("hint") && rest_error.contains("message"));

  EXPECT_EQ(call("GET", "/rest/v1/customers?select=nope", "", token).status, 400);
  EXPECT_EQ(call("POST", "/rest/v1/customers", "{not json", token).status, 400);
  EXPECT_EQ(call("DELETE", "/rest/v1/customers?id=eq.x", "", token).status, 405);
  EXPECT_EQ(call("GET", "/rest/v1/customers", "", token, {{"accept-profile", "auth"}}).status, 406);
}

TEST_F(CloudApiTest, AnonymousAndForgedCallersGetNothing) {
  const json row = {{"owner_user_id", "11111111-1111-4111-8111-111111111111"}, {"state", {{"kind", "idle"}}}};
  EXPECT_EQ(call("GET", "/rest/v1/active_timer_states?select=*").body, "[]");
  const auto anonymous_write = call("POST", "/rest/v1/active_timer_states", row.dump());
  EXPECT_EQ(anonymous_write.status, 401);
  EXPECT_EQ(json::parse(anonymous_write.body)["code"], "42501");

  const std::string token = sign_in();
  const std::string forged = token.substr(0, token.rfind('.') + 1) + crypto::base64url_encode(std::string(32, 'x'));
  EXPECT_EQ(call("GET", "/rest/v1/customers?select=*", "", forged).status, 401);
  EXPECT_EQ(call("GET", "/auth/v1/user", "", forged).status, 403);
  EXPECT_EQ(call("POST", "/rest/v1/active_timer_states", row.dump(), forged).status, 401);
}

TEST_F(CloudApiTest, PkceLinksGoOnlyToAllowedOrigins) {
  const std::string verifier = crypto::random_token(40);
  const json body = {{"email", "ada@example.com"},
                     {"code_challenge", crypto::base64url_encode(crypto::sha256(verifier))},
                     {"code_challenge_method", "s256"}};
  ASSERT_EQ(call("POST", "/auth/v1/otp?redirect_to=https%3A%2F%2Fevil.example%2Fcb", body.dump()).status, 200);
  ASSERT_TRUE(mail.back().link);
  EXPECT_TRUE(mail.back().link->starts_with("http://localhost:54321/auth/callback/?code=")) << *mail.back().link;

  store.now += 60'000;
  ASSERT_EQ(call("POST", "/auth/v1/otp?redirect_to=http%3A%2F%2Flocalhost%3A54321%2Fauth%2Fcallback%2F%3Fnext%3D%2Fapp%2F",
                 body.dump())
                .status,
            200);
  const std::string link = *mail.back().link;
  EXPECT_TRUE(link.starts_with("http://localhost:54321/auth/callback/?next=/app/&code=")) << link;

  const std::string code = link.substr(link.find("code=") + 5);
  const auto exchanged = call("POST", "/auth/v1/token?grant_type=pkce",
                              json{{"auth_code", code}, {"code_verifier", verifier}}.dump());
  EXPECT_EQ(exchanged.status, 200);
  EXPECT_EQ(json::parse(exchanged.body)["user"]["email"], "ada@example.com");

  // Addresses that only look like the site's to a lenient reader lead to the site itself.
  for (const char* lookalike : {"http://localhost:54321.evil.example/", "http://localhost:54321.evil.example",
                                "http://localhost:54321@evil.example/", "http://evil.example\\@localhost:54321/",
                                "http://localhost:54321evil/"}) {
    store.now += 60'000;
    std::string encoded;
    for (const unsigned char c : std::string(lookalike)) encoded += fmt::format("%{:02X}", c);
    ASSERT_EQ(call("POST", "/auth/v1/otp?redirect_to=" + encoded, body.dump()).status, 200);
    EXPECT_TRUE(mail.back().link->starts_with("http://localhost:54321/auth/callback/?code=")) << lookalike << ": "
                                                                                              << *mail.back().link;
  }
}

TEST_F(CloudApiTest, LocalLogoutKeepsOtherDevicesSignedIn) {
  const std::string laptop = sign_in();
  const std::string phone = sign_in();
  EXPECT_EQ(call("POST", "/auth/v1/logout?scope=local", "", laptop).status, 204);
  const auto ended = call("GET", "/auth/v1/user", "", laptop);
  EXPECT_EQ(ended.status, 403);
  EXPECT_EQ(json::parse(ended.body)["code"], "session_not_found");
  EXPECT_EQ(call("GET", "/auth/v1/user", "", phone).status, 200);
}

TEST_F(CloudApiTest, DeeplyNestedBodiesAreRefusedAtBothDoors) {
  const std::string token = sign_in();
  const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
  const std::string deep_object = R"({"email":"ada@example.com","token":)" + deep + "}";
  const struct {
    std::string target;
    std::string body;
    std::string code;
  } cases[] = {
      {"/rest/v1/customers?on_conflict=id", deep, "PGRST102"},
      {"/rest/v1/active_timer_states", R"({"state":)" + deep + "}", "PGRST102"},
      {"/auth/v1/verify", deep_object, "bad_json"},
      {"/auth/v1/otp", deep, "bad_json"},
  };
  for (const auto& [target, body, code] : cases) {
    const auto response = call("POST", target, body, token);
    EXPECT_EQ(response.status, 400) << target;
    EXPECT_EQ(json::parse(response.body)["code"], code) << target;
    EXPECT_NE(json::parse(response.body)["message"].get<std::string>().find("nested"), std::string::npos);
  }
  // A filter value is a document from outside too.
  EXPECT_EQ(call("GET", "/rest/v1/active_timer_states?state=eq." + deep, "", token).status, 400);
  EXPECT_TRUE(changes.empty());
}

TEST_F(CloudApiTest, ArrayUpsertsTakeQuotedColumnNames) {
  const std::string token = sign_in();
  const std::string id = json::parse(call("GET", "/auth/v1/user", "", token).body)["id"];
  const json row = {{"owner_user_id", id}, {"state", {{"kind", "idle"}}}, {"updated_at", "2025-03-01T09:30:00.000Z"}};
  // What the client library sends for upsert([row]).
  const auto written = call("POST", R"(/rest/v1/active_timer_states?on_conflict=owner_user_id&columns=%22owner_user_id%22,%22state%22,%22updated_at%22)",
                            json::array({row}).dump(), token, {{"prefer", "resolution=merge-duplicates,return=representation"}});
  EXPECT_EQ(written.status, 201) << written.body;
  json stored = row;
  stored["away"] = nullptr;
  EXPECT_EQ(json::parse(written.body), json::array({stored}));
}

TEST_F(CloudApiTest, CodeRequestsAndVerificationsAreLimitedPerAddress) {
  ApiSettings strict;
  strict.auth_requests_per_address = 3;
  CloudApi limited{store.users, store.auth, store.rows, [](const mail::Message&) {}, [](const rest::Change&) {}, strict,
                   store.clock};
  const auto verify = [&](const std::string& peer) {
    return *limited.handle({"POST", "/auth/v1/verify", {{"apikey", key}},
                            R"({"email":"ada@example.com","token":"000000","type":"email"})", peer});
  };
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(verify("203.0.113.7").status, 403);
  const auto refused = verify("203.0.113.7");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(json::parse(refused.body)["code"], "over_request_rate_limit");
  EXPECT_EQ(refused.header("Retry-After"), std::to_string(strict.auth_window_seconds));
  EXPECT_EQ(limited.handle({"POST", "/auth/v1/otp", {{"apikey", key}}, R"({"email":"ada@example.com"})", "203.0.113.7"})
                ->status,
            429);
  EXPECT_EQ(verify("203.0.113.8").status, 403);
  store.now += strict.auth_window_seconds * 1000;
  EXPECT_EQ(verify("203.0.113.7").status, 403);
}

}  // namespace
}  // namespace zentimo::cloud::api
