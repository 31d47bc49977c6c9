import { isAuthError, isAuthRefreshDiscardedError, isAuthRetryableFetchError } from "@supabase/auth-js";

/**
 * How a failed check or refresh of the stored session counts. "definite": the auth service
 * answered that the session is over (the refresh token revoked, unknown or already used, the
 * session ended): only a new sign-in helps. "retryable": no answer came, or not one about the
 * session (no network, a timeout, a 5xx, a rate limit, a page from something in between): the
 * stored session stands for local work and a later refresh may pass.
 */
export type RefreshFailureKind = "retryable" | "definite";

export function refreshFailureKind(error: unknown): RefreshFailureKind {
  if (!isAuthError(error) || isAuthRetryableFetchError(error)) return "retryable";
  // Another refresh of this session won the race: the session it stored is the one to use.
  if (isAuthRefreshDiscardedError(error)) return "retryable";
  const status = error.status;
  if (status === undefined || status < 400 || status >= 500 || status === 408 || status === 429) return "retryable";
  return "definite";
}
