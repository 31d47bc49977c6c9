import { isAuthRetryableFetchError } from "@supabase/auth-js";
import { AUTH_SIGN_OUT_FAILED_EVENT, AUTH_SIGNING_OUT_EVENT } from "../events";
import { createClient } from "./cloudClient";
import type { PageRouter } from "./pageRouter";

/**
 * Ends this device's session and opens the login page; other devices stay signed in. The local
 * records, the queue and the sign-in hints stay. The client drops the stored session before it
 * tells the cloud, so a cloud out of reach still signs this device out. Any other failure rejects
 * with the cloud's error and leaves the page as it was, its sync and tray going on.
 */
export async function signOutCurrentSession(router: PageRouter): Promise<void> {
  // Synchronisation stops before the session it runs on is dropped.
  window.dispatchEvent(new Event(AUTH_SIGNING_OUT_EVENT));
  try {
    const { error } = await createClient().auth.signOut({ scope: "local" });
    if (error && !isAuthRetryableFetchError(error)) throw error;
    if (error) console.warn("[auth] signed out on this device; the cloud could not be told:", error.message);
  } catch (error) {
    window.dispatchEvent(new Event(AUTH_SIGN_OUT_FAILED_EVENT));
    throw error;
  }
  router.replace("/login/");
  router.refresh();
}
