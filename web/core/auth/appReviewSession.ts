import type { GoTrueClient } from "@supabase/auth-js";
import * as z from "zod/mini";

/** Served by the hosted web application on the pages' origin, not by the pages themselves. */
export const APP_REVIEW_SESSION_PATH = "/api/auth/app-review/session";

const reviewSessionSchema = z.object({
  session: z.object({ access_token: z.string(), refresh_token: z.string() }),
});

/**
 * Tries the review account after a refused code: false when the route declines (401, 404),
 * true once its session is installed in the client; throws on any other answer.
 */
export async function signInWithAppReviewAccount(
  auth: Pick<GoTrueClient, "setSession">,
  email: string,
  token: string,
  fetchPage: typeof fetch = fetch,
): Promise<boolean> {
  const response = await fetchPage(APP_REVIEW_SESSION_PATH, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email, token }),
  });
  if (response.status === 401 || response.status === 404) return false;
  if (!response.ok) throw new Error("Unable to create App Review session.");

  const body = reviewSessionSchema.safeParse(await response.json().catch(() => undefined));
  if (!body.success) throw new Error("App Review session response was invalid.");
  const { access_token, refresh_token } = body.data.session;
  const { error } = await auth.setSession({ access_token, refresh_token });
  if (error) throw error;
  return true;
}
