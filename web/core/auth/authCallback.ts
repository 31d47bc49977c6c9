import type { GoTrueClient } from "@supabase/auth-js";
import { createClient } from "./cloudClient";
import { navigateAfterAuth, resolveAuthNextPath } from "./nextPath";
import type { PageRouter } from "./pageRouter";

type Auth = Pick<GoTrueClient, "initialize" | "getSession" | "exchangeCodeForSession">;

/** Exchanges the authorisation code of the page's address once; true when a session came of it. */
async function exchangeCallbackCode(auth: Auth, code: string): Promise<boolean> {
  // The client exchanges a code it finds in the address as it starts, and then drops it from the
  // address; a second exchange of the same code would fail.
  const started = await auth.initialize();
  if (started.error) return false;
  if (new URLSearchParams(globalThis.location.search).get("code") !== code) {
    return (await auth.getSession()).data.session !== null;
  }
  return !(await auth.exchangeCodeForSession(code)).error;
}

/** Completes a sign-in that arrives with an authorisation code; anything else goes back to "/login/". */
export async function completeAuthCallback(router: PageRouter, auth?: Auth): Promise<void> {
  const query = new URLSearchParams(globalThis.location.search);
  const code = query.get("code");
  const next = resolveAuthNextPath(query.get("next"));
  let signedIn = false;
  try {
    signedIn = !!code && (await exchangeCallbackCode(auth ?? createClient().auth, code));
  } catch {
    // A client that throws signs nobody in.
  }
  if (signedIn) navigateAfterAuth(router, next);
  else router.replace("/login/");
}
