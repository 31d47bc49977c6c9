import type { GoTrueClient, User } from "@supabase/auth-js";
import { AUTH_SIGN_OUT_FAILED_EVENT, AUTH_SIGNING_OUT_EVENT } from "../events";
import { createClient } from "./cloudClient";
import { refreshFailureKind } from "./refreshFailure";

/** The signed-in user as the pages know it. */
export interface AuthUser {
  id: string;
  email: string | null;
}

const authUser = (user: Pick<User, "id" | "email">): AuthUser => ({ id: user.id, email: user.email ?? null });

type Auth = GoTrueClient;

/**
 * How long the pages wait for the cloud's word on the stored session before they open on it. The
 * client retries a failed token refresh for about half a minute: offline, nobody should wait that.
 */
export const SESSION_CHECK_WAIT_MS = 1500;

/**
 * The user of the session the client keeps, read from the client's own storage (local storage in
 * the shell, cookies in a browser) as it stands: also when its access token has expired and could
 * not be refreshed, which the client's own reads answer as no session. Null without one.
 */
export async function storedSessionUser(auth: Auth): Promise<AuthUser | null> {
  // The client keeps no public read of a session it could not refresh.
  const { storage, storageKey } = auth as unknown as { storage: { getItem(key: string): string | null | Promise<string | null> }; storageKey: string };
  try {
    const stored: unknown = JSON.parse((await storage.getItem(storageKey)) ?? "null");
    if (typeof stored !== "object" || stored === null) return null;
    const { refresh_token: refreshToken, user } = stored as { refresh_token?: unknown; user?: { id?: unknown; email?: unknown } };
    if (typeof refreshToken !== "string" || !refreshToken || typeof user?.id !== "string") return null;
    return authUser({ id: user.id, email: typeof user.email === "string" ? user.email : undefined });
  } catch {
    return null;
  }
}

type Verdict = { user: AuthUser } | "definite" | "retryable";

async function cloudVerdict(auth: Pick<Auth, "getUser">): Promise<Verdict> {
  try {
    const { data, error } = await auth.getUser();
    if (data.user) return { user: authUser(data.user) };
    return refreshFailureKind(error);
  } catch (error) {
    return refreshFailureKind(error);
  }
}

export interface CurrentUserOptions {
  waitMs?: number;
  /** The cloud refused the session after the pages had opened on it. */
  onRefusedLater?: () => void;
}

/**
 * The signed-in user; null when nobody is. The cloud checks the stored session (refreshing its
 * token when due): its user when it confirms, nobody when it refuses the session for good. When
 * the cloud cannot be reached, fails without a word about the session, or has not answered
 * within `waitMs`, the stored session stands, so the pages work offline for as long as it takes;
 * a refusal that comes later calls `onRefusedLater`.
 */
export async function currentAuthUser(auth: Auth = createClient().auth, { waitMs = SESSION_CHECK_WAIT_MS, onRefusedLater }: CurrentUserOptions = {}): Promise<AuthUser | null> {
  const stored = await storedSessionUser(auth);
  if (!stored) return null;
  // Set when the wait ends first: the pages have opened on the stored session by then.
  let opened = false;
  const verdict = cloudVerdict(auth).then((answer) => {
    if (opened && answer === "definite") onRefusedLater?.();
    return answer;
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const waited = new Promise<"waited">((resolve) => {
    timer = setTimeout(() => {
      opened = true;
      resolve("waited");
    }, waitMs);
  });
  const answer = await Promise.race([verdict, waited]);
  clearTimeout(timer);
  if (answer === "definite") return null;
  if (typeof answer === "object") return answer.user;
  return stored;
}

/**
 * Calls `ended` when the stored session goes away other than by this page's own sign-out: another
 * tab or window of this browser signed out (the client relays that between them) or the cloud
 * refused the session for good. Answers the unsubscribe.
 */
export function onSessionEnded(ended: () => void, auth: Pick<GoTrueClient, "onAuthStateChange"> = createClient().auth): () => void {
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
