import { AUTH_SIGNING_OUT_EVENT } from "../events";
import { createClient } from "./cloudClient";
import type { PageRouter } from "./pageRouter";

/**
 * Ends this device's session and opens the login page; other devices stay signed in. The local
 * records, the queue and the sign-in hints stay. Rejects with the cloud's error, leaving the page as it is.
 */
export async function signOutCurrentSession(router: PageRouter): Promise<void> {
  // Synchronisation stops before the session it runs on is dropped.
  window.dispatchEvent(new Event(AUTH_SIGNING_OUT_EVENT));
  const { error } = await createClient().auth.signOut({ scope: "local" });
  if (error) throw error;
  router.replace("/login/");
  router.refresh();
}
