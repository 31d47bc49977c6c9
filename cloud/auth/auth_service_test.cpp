/*
 * Exercises AuthService through a shared test store whose clock the tests move by hand, so expiry,
 * throttling and locks are checked without sleeping. The cases cover code sign-in, per-code and
 * per-account guess limits, resend throttling, the PKCE exchange, refresh rotation with reuse
 * detection, sign-out scopes and token expiry. The fixture adds one account in SetUp. Its helpers
 * step past the resend interval before each code request, so the request is not refused with 429.
 * Tests compare the session ids the store collects in ended_sessions with ids read back out of
 * access tokens.
 */
#include "cloud/auth/auth_service.hpp"

#include "cloud/auth/crypto.hpp"
#include "cloud/test_support.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud {
namespace {

class AuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { store.users.add("ada@example.com"); }
  std::string session_of(const auth::IssuedSession& session) {
    // Takes the JWT payload, the text between the first and second dot, then base64url-decodes and
    // parses it to read the session_id claim; it relies on the token being one this service
    // issued.
    const std::string payload = session.access_token.substr(session.access_token.find('.') + 1);
    return nlohmann::json::parse(*crypto::base64url_decode(payload.substr(0, payload.find('.'))))["session_id"];
  }
  // A fresh code after the resend interval, guessed wrong until it is burnt.
  std::string burn_a_code() {
    // Settings are in seconds and the store clock is stepped by them times 1000; without this step
    // a second request would be throttled with 429.
    store.now += auth.settings().code_resend_seconds * 1000;
    const auto code = auth.request_code("ada@example.com", std::nullopt).value().code;
    // Any string that differs from the real code works as a wrong guess; "111111" covers the case
    // where the code happens to be "000000".
    const std::string wrong = code == "000000" ? "111111" : "000000";
    // With the default of 5 attempts, this burns the code, and each wrong guess also counts
    // against the account, so two calls add 10 failures.
    for (int attempt = 0; attempt < auth.settings().code_attempts; ++attempt)
      EXPECT_FALSE(auth.verify_code("ada@example.com", wrong));
    return code;
  }
  bool right_code_works() {
    store.now += auth.settings().code_resend_seconds * 1000;
    const auto code = auth.request_code("ada@example.com", std::nullopt).value().code;
    const auto session = auth.verify_code("ada@example.com", code);
    if (!session) {
      // A locked account gets the same otp_expired error as a spent or wrong code, so a caller
      // cannot tell the lock apart.
      EXPECT_EQ(session.error().code, "otp_expired");  // a lock looks like a wrong code
    }
    return session.has_value();
  }
  testing::Store store;
  // A reference into store, so store must be declared first: members are initialized in
  // declaration order.
  auth::AuthService& auth = store.auth;
};

TEST_F(AuthServiceTest, ACodeSignsInOnceAndTheTokenNamesTheUser) {
  // Mixed case and a trailing space check that the address is normalized to the stored one.
  const auto code = auth.request_code("Ada@Example.com ", std::nullopt);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->code.size(), 6u);
  const auto session = auth.verify_code("ada@example.com", code->code);
  ASSERT_TRUE(session);
  const auto identity = auth.authenticate(session->access_token);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->user_id, code->user.id);
  EXPECT_EQ(identity->email, "ada@example.com");
  // The default access_token_seconds.
  EXPECT_EQ(session->expires_in, 3600);

  // Codes are single use, so the same digits fail the second time.
  const auto again = auth.verify_code("ada@example.com", code->code);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "otp_expired");
}

TEST_F(AuthServiceTest, CodesExpire) {
  const auto code = auth.request_code("ada@example.com", std::nullopt);
  // Stepping exactly code_seconds is enough: at the boundary the code is already refused.
  store.now += auth.settings().code_seconds * 1000;
  EXPECT_FALSE(auth.verify_code("ada@example.com", code->code));
}

TEST_F(AuthServiceTest, WrongAttemptsLockTheCode) {
  const auto code = auth.request_code("ada@example.com", std::nullopt);
  const std::string wrong = code->code == "000000" ? "111111" : "000000";
  for (int attempt = 0; attempt < auth.settings().code_attempts; ++attempt)
    EXPECT_FALSE(auth.verify_code("ada@example.com", wrong));
  // Once burnt, the code is refused even when the right digits are given.
  EXPECT_FALSE(auth.verify_code("ada@example.com", code->code));
  // A new code, after the resend interval, works again.
  store.now += auth.settings().code_resend_seconds * 1000;
  const auto next = auth.request_code("ada@example.com", std::nullopt);
  EXPECT_TRUE(auth.verify_code("ada@example.com", next->code));
}

TEST_F(AuthServiceTest, GuessingAcrossFreshCodesLocksTheAccount) {
  // Two codes guessed wrong reach the ceiling of ten: then even the right code is refused.
  burn_a_code();
  burn_a_code();
  EXPECT_FALSE(right_code_works());
  // Each helper call also steps 60 s, so after code_lock_seconds more the last failure is older
  // than the lock time.
  store.now += auth.settings().code_lock_seconds * 1000;
  EXPECT_TRUE(right_code_works());
  // Signing in starts the count again.
  burn_a_code();
  EXPECT_TRUE(right_code_works());
}

TEST_F(AuthServiceTest, TheLockCountsOnlyRecentFailuresAndCanBeLifted) {
  burn_a_code();
  // Stepping one whole window takes the first 5 failures out of it, so only 5 recent ones count
  // and no lock follows.
  store.now += auth.settings().code_failure_window_seconds * 1000;
  burn_a_code();
  EXPECT_TRUE(right_code_works());

  burn_a_code();
  burn_a_code();
  EXPECT_FALSE(right_code_works());
  // Differently cased address, resolved through normalization; unlocking deletes the failure
  // count, so the right code works at once.
  EXPECT_TRUE(store.users.unlock("Ada@example.com"));
  EXPECT_TRUE(right_code_works());
  EXPECT_FALSE(store.users.unlock("nobody@example.com"));
}

TEST_F(AuthServiceTest, SignOutReportsEverySessionItEnds) {
  const auto laptop = store.sign_in("ada@example.com");
  const auto phone = store.sign_in("ada@example.com");
  const auto tablet = store.sign_in("ada@example.com");
  // "others" ends phone and tablet only; both lists are sorted because the order of the reports is
  // not what is tested.
  auth.sign_out(auth.authenticate(laptop.access_token).value(), "others");
  std::vector expected{session_of(phone), session_of(tablet)};
  std::ranges::sort(expected);
  std::ranges::sort(store.ended_sessions);
  EXPECT_EQ(store.ended_sessions, expected);
  store.ended_sessions.clear();
  // After the "others" sign-out only the laptop session is left, so "global" reports just that
  // one.
  auth.sign_out(auth.authenticate(laptop.access_token).value(), "global");
  EXPECT_EQ(store.ended_sessions, std::vector{session_of(laptop)});
}

TEST_F(AuthServiceTest, CodeRequestsNeverCreateAccountsAndAreThrottled) {
  // An unknown address is refused with 422 and no account is made for it.
  const auto unknown = auth.request_code("eve@example.com", std::nullopt);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().status, 422);
  EXPECT_FALSE(store.users.by_email("eve@example.com"));
  EXPECT_FALSE(auth.request_code("not-an-address", std::nullopt));

  ASSERT_TRUE(auth.request_code("ada@example.com", std::nullopt));
  // A second request inside the resend interval is throttled.
  const auto soon = auth.request_code("ada@example.com", std::nullopt);
  ASSERT_FALSE(soon);
  EXPECT_EQ(soon.error().status, 429);
}

TEST_F(AuthServiceTest, PkceExchangeNeedsTheVerifierAndWorksOnce) {
  const std::string verifier = crypto::random_token(40);
  // The challenge is base64url(SHA-256(verifier)), made from 40 random bytes.
  const std::string challenge = crypto::base64url_encode(crypto::sha256(verifier));
  const auto code = auth.request_code("ada@example.com", challenge);
  ASSERT_TRUE(code && code->auth_code);

  // A wrong verifier is refused but does not spend the auth code: the exchange below still
  // succeeds.
  const auto wrong = auth.exchange_auth_code(*code->auth_code, "another-verifier");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, "bad_code_verifier");
  const auto session = auth.exchange_auth_code(*code->auth_code, verifier);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user.email, "ada@example.com");
  EXPECT_FALSE(auth.exchange_auth_code(*code->auth_code, verifier));
  // The e-mailed digits of the same sign-in are spent too.
  EXPECT_FALSE(auth.verify_code("ada@example.com", code->code));
}

TEST_F(AuthServiceTest, RefreshRotatesAndAReusedTokenEndsTheSession) {
  const auto first = store.sign_in("ada@example.com");
  const auto second = auth.refresh(first.refresh_token);
  ASSERT_TRUE(second);
  EXPECT_NE(second->refresh_token, first.refresh_token);
  // Within the grace period a second refresh with the same token still works (two tabs).
  EXPECT_TRUE(auth.refresh(first.refresh_token));

  // Eleven seconds after its use, one past the grace period, the old token counts as reused.
  store.now += (auth.settings().refresh_reuse_seconds + 1) * 1000;
  const auto reused = auth.refresh(first.refresh_token);
  ASSERT_FALSE(reused);
  EXPECT_EQ(reused.error().code, "refresh_token_already_used");
  // The reuse ended the whole session, so the rotated token and its access token are refused too.
  EXPECT_FALSE(auth.refresh(second->refresh_token));
  EXPECT_EQ(auth.authenticate(second->access_token).error(), auth::TokenFailure::session_ended);
  EXPECT_FALSE(auth.refresh("never-issued"));
  // Exactly one id is reported, so the rotated tokens belonged to the first session, and the
  // never-issued token ended nothing.
  EXPECT_EQ(store.ended_sessions, std::vector{session_of(first)});
}

TEST_F(AuthServiceTest, LocalSignOutEndsOnlyThisSession) {
  const auto laptop = store.sign_in("ada@example.com");
  const auto phone = store.sign_in("ada@example.com");
  auth.sign_out(auth.authenticate(laptop.access_token).value(), "local");
  EXPECT_EQ(store.ended_sessions, std::vector{session_of(laptop)});
  EXPECT_EQ(auth.authenticate(laptop.access_token).error(), auth::TokenFailure::session_ended);
  EXPECT_FALSE(auth.refresh(laptop.refresh_token));
  EXPECT_TRUE(auth.authenticate(phone.access_token));
  EXPECT_TRUE(auth.refresh(phone.refresh_token));
}

TEST_F(AuthServiceTest, AccessTokensExpire) {
  const auto session = store.sign_in("ada@example.com");
  // exp is issue time plus 3600 and verify refuses exp <= now, so the token expires exactly at
  // this step.
  store.now += auth.settings().access_token_seconds * 1000;
  EXPECT_EQ(auth.authenticate(session.access_token).error(), auth::TokenFailure::expired);
}

TEST_F(AuthServiceTest, RemovingAUserEndsItsSessions) {
  const auto session = store.sign_in("ada@example.com");
  // Removing the account by an upper-case address also ends its sessions, so both tokens stop
  // working.
  ASSERT_TRUE(store.users.remove("ADA@example.com"));
  EXPECT_FALSE(auth.authenticate(session.access_token));
  EXPECT_FALSE(auth.refresh(session.refresh_token));
}

}  // namespace
}  // namespace zentimo::cloud
