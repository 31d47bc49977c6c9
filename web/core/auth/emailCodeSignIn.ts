import type { GoTrueClient } from "@supabase/auth-js";
import { signInWithAppReviewAccount } from "./appReviewSession";
import { createClient } from "./cloudClient";
import { CodeRefusedError, isCloudRefusal } from "./codeStep";
import { navigateAfterAuth, storePendingAuthNextPath } from "./nextPath";
import type { PageRouter } from "./pageRouter";

type Auth = GoTrueClient;

/** Asks the cloud to mail a one-time code; codes go to existing accounts only. Throws when refused. */
export async function requestSignInCode(email: string, nextPath: string, auth: Auth = createClient().auth): Promise<void> {
  storePendingAuthNextPath(nextPath);
  const { error } = await auth.signInWithOtp({ email: email.trim(), options: { shouldCreateUser: false } });
  if (error) throw error;
}

/**
 * Signs in with the mailed code (or, when the cloud refuses it, the review account) and opens
 * the next path. Throws `CodeRefusedError` when the cloud refused the code and the review account
 * declined, else what failed.
 */
export async function verifySignInCode(
  email: string,
  code: string,
  nextPath: string,
  router: PageRouter,
  auth: Auth = createClient().auth,
): Promise<void> {
  const [trimmedEmail, token] = [email.trim(), code.trim()];
  const { error } = await auth.verifyOtp({ email: trimmedEmail, token, type: "email" });
  if (error && !(await signInWithAppReviewAccount(auth, trimmedEmail, token))) throw isCloudRefusal(error) ? new CodeRefusedError() : error;
  storePendingAuthNextPath(nextPath);
  navigateAfterAuth(router, nextPath);
}
