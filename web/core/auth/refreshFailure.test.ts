import {
  AuthApiError,
  AuthRefreshDiscardedError,
  AuthRetryableFetchError,
  AuthSessionMissingError,
  AuthUnknownError,
} from "@supabase/supabase-js";
import { expect, it } from "vitest";
import { refreshFailureKind } from "./refreshFailure";

it.each([
  // No answer about the session: it stands for local work.
  ["no network", new AuthRetryableFetchError("Failed to fetch", 0), "retryable"],
  ["a 503 while the service restarts", new AuthRetryableFetchError("Service Unavailable", 503), "retryable"],
  ["a 500 with an error body", new AuthRetryableFetchError("Internal Server Error", 500), "retryable"],
  ["a 5xx the client does not list", new AuthApiError("Bad gateway of a proxy", 598, undefined), "retryable"],
  ["a timeout", new DOMException("The operation timed out.", "TimeoutError"), "retryable"],
  ["a fetch that threw outside the client", new TypeError("Failed to fetch"), "retryable"],
  ["an answer that is not the service's (a portal's page)", new AuthUnknownError("Unexpected token <", new SyntaxError()), "retryable"],
  ["too many requests", new AuthApiError("Request rate limit reached", 429, "over_request_rate_limit"), "retryable"],
  ["a request timeout answered", new AuthApiError("Request Timeout", 408, undefined), "retryable"],
  ["another refresh of the session won", new AuthRefreshDiscardedError(), "retryable"],
  // The service said the session is over: sign in again.
  ["the refresh token is unknown", new AuthApiError("Invalid Refresh Token: Refresh Token Not Found", 400, "refresh_token_not_found"), "definite"],
  ["the refresh token was revoked and used again", new AuthApiError("Invalid Refresh Token: Already Used", 400, "refresh_token_already_used"), "definite"],
  ["an invalid grant without a code", new AuthApiError("invalid_grant", 400, undefined), "definite"],
  ["the session was ended", new AuthSessionMissingError(), "definite"],
  ["the token is refused", new AuthApiError("invalid JWT", 401, "bad_jwt"), "definite"],
  ["the session expired for good", new AuthApiError("Session expired", 403, "session_expired"), "definite"],
  ["the user is gone", new AuthApiError("User not found", 404, "user_not_found"), "definite"],
])("%s", (_, error, kind) => {
  expect(refreshFailureKind(error)).toBe(kind);
});
