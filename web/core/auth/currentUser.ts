import { isAuthRetryableFetchError, type SupabaseClient, type User } from "@supabase/supabase-js";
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
