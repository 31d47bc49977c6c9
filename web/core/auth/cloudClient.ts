import { createBrowserClient } from "@supabase/ssr";
import { createClient as createSupabaseClient, processLock, type Session, type SupabaseClient, type SupabaseClientOptions } from "@supabase/supabase-js";
import { isShellStaticExport } from "../bridge/shellRuntime";
import { backendAddress, buildSettings } from "./buildSettings";
import { refreshFailureKind } from "./refreshFailure";
import { namespacedClientStorageKey } from "./storageKey";

export type CloudClient = SupabaseClient & {
  /**
   * Refreshes the stored session now, through a second auth client on the same storage and lock.
   * The page's client answers a refresh that got no answer from memory for a minute; the second
   * one has no such memory. The new session lands in the shared storage, where the page's client
   * reads it, and its notice tells that client to forget the failure. Answers the session now
   * stored; a refusal for good ends the stored session, as the page's own refresh would.
   */
  renewSession(): Promise<Session | null>;
};

type AuthOptions = NonNullable<SupabaseClientOptions<"public">["auth"]>;

/** A client of the page's kind, with `auth` over its settings. */
function clientOfThisPage(auth: AuthOptions): SupabaseClient {
  const url = backendAddress();
  const settings: AuthOptions = {
    // Every auth client of the page takes this lock (by storage key), so two of them never spend
    // one refresh token, which the cloud takes for a stolen copy.
    lock: processLock,
    // Wait behind a refresh that retries for half a minute, as the client's own callers do.
    lockAcquireTimeout: -1,
    ...auth,
  };
  if (!isShellStaticExport()) return createBrowserClient(url, buildSettings.publishableKey, { isSingleton: false, auth: settings });
  return createSupabaseClient(url, buildSettings.publishableKey, {
    auth: {
      persistSession: true,
      storageKey: namespacedClientStorageKey("bw-time-tracker-auth"),
      storage: window.localStorage,
      // As in the browser variant: code requests carry a challenge, so the mailed link can sign
      // in through the callback page.
      flowType: "pkce",
      ...settings,
    },
  });
}

function pageCloudClient(): CloudClient {
  const client = clientOfThisPage({ autoRefreshToken: true, detectSessionInUrl: true });
  return Object.assign(client, {
    async renewSession() {
      const renewal = clientOfThisPage({ autoRefreshToken: false, detectSessionInUrl: false, skipAutoInitialize: true });
      try {
        const { data, error } = await renewal.auth.getSession();
        // Refused for good: the renewal has dropped the stored session. The page's client is told
        // so itself, as not every runtime passes notices between clients.
        if (error && refreshFailureKind(error) === "definite") await client.auth.signOut({ scope: "local" });
        return data.session;
      } finally {
        await renewal.auth.dispose();
      }
    },
  });
}

let pageClient: CloudClient | undefined;

/**
 * The page's one backend client. Inside the desktop shell the session lives in local storage
 * (the shell's scheme has no cookies to rely on); in a browser the cookie-based client keeps it.
 * One client per page, so background token refresh runs once.
 */
export function createClient(): CloudClient {
  pageClient ??= pageCloudClient();
  return pageClient;
}
