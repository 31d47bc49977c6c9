import { isAuthRetryableFetchError, type SupabaseClient, type User } from "@supabase/supabase-js";
import { AUTH_SIGN_OUT_FAILED_EVENT, AUTH_SIGNING_OUT_EVENT } from "../events";
import { createClient } from "./cloudClient";

/** The signed-in user as the pages know it. */
export interface AuthUser {
  id: string;
  email: string | null;
}

const authUser = (user: User): AuthUser => ({ id: user.id, email: user.email ?? null });

/**
 * The signed-in user, checked with the cloud; null when nobody is signed in. When the cloud cannot
 * be reached the stored session stands, so the pages keep working offline.
 */
export async function currentAuthUser(auth: Pick<SupabaseClient["auth"], "getUser" | "getSession"> = createClient().auth): Promise<AuthUser | null> {
  const { data, error } = await auth.getUser();
  if (data.user) return authUser(data.user);
  if (!isAuthRetryableFetchError(error)) return null;
  const stored = (await auth.getSession()).data.session;
  return stored ? authUser(stored.user) : null;
}

/**
 * Calls `ended` when the stored session goes away other than by this page's own sign-out: another
 * tab or window of this browser signed out (the client relays that between them) or the cloud
 * refused the session for good. Answers the unsubscribe.
 */
export function onSessionEnded(ended: () => void, auth: Pick<SupabaseClient["auth"], "onAuthStateChange"> = createClient().auth): () => void {
  let signingOut = false;
  const own = () => (signingOut = true);
  const ownFailed = () => (signingOut = false);
  window.addEventListener(AUTH_SIGNING_OUT_EVENT, own);
  window.addEventListener(AUTH_SIGN_OUT_FAILED_EVENT, ownFailed);
  const { data } = auth.onAuthStateChange((event) => {
    if (event === "SIGNED_OUT" && !signingOut) ended();
  });
  return () => {
    data.subscription.unsubscribe();
    window.removeEventListener(AUTH_SIGNING_OUT_EVENT, own);
    window.removeEventListener(AUTH_SIGN_OUT_FAILED_EVENT, ownFailed);
  };
}
