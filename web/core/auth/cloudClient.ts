import { GoTrueClient, processLock, type GoTrueClientOptions, type Session, type SupportedStorage } from "@supabase/auth-js";
import { PostgrestClient } from "@supabase/postgrest-js";
import type { RealtimeClient, RealtimeClientOptions } from "@supabase/realtime-js";
import { isShellStaticExport } from "../bridge/shellRuntime";
import { backendAddress, buildSettings } from "./buildSettings";
import { refreshFailureKind } from "./refreshFailure";
import { namespacedClientStorageKey } from "./storageKey";

export interface CloudClientSettings {
  /** The backend project's origin. */
  url: string;
  publishableKey: string;
  /** Where the signed-in session is kept, and under which key. */
  storage: SupportedStorage;
  storageKey: string;
  fetch?: typeof fetch;
  /** The change feed's socket where the runtime has no WebSocket of its own. */
  transport?: RealtimeClientOptions["transport"];
}

/** The cloud's auth service, its tables and its change feed, all as the signed-in user. */
export interface CloudClient {
  readonly auth: GoTrueClient;
  from: PostgrestClient["from"];
  /** The change feed, loaded on first use: the pages paint without it. */
  realtime(): Promise<RealtimeClient>;
  /**
   * Refreshes the stored session now, through a second auth client on the same storage and lock.
   * The page's client answers a refresh that got no answer from memory for a minute; the second
   * one has no such memory. The new session lands in the shared storage, where the page's client
   * reads it, and its notice tells that client to forget the failure. Answers the session now
   * stored; a refusal for good ends the stored session, as the page's own refresh would.
   */
  renewSession(): Promise<Session | null>;
}

export function createCloudClient(settings: CloudClientSettings): CloudClient {
  const { publishableKey: key, storage, storageKey } = settings;
  const base = settings.url.endsWith("/") ? settings.url : `${settings.url}/`;
  const send: typeof fetch = (input, init) => (settings.fetch ?? globalThis.fetch)(input, init);

  const authClient = (options: Partial<GoTrueClientOptions>) =>
    new GoTrueClient({
      url: new URL("auth/v1", base).href,
      headers: { Authorization: `Bearer ${key}`, apikey: key },
      storage,
      storageKey,
      persistSession: true,
      // Code requests carry a challenge, so a mailed link can sign in through the callback page.
      flowType: "pkce",
      fetch: send,
      // Every auth client of the page takes this lock (by storage key), so two of them never
      // spend one refresh token, which the cloud takes for a stolen copy.
      lock: processLock,
      // Wait behind a refresh that retries for half a minute, as the client's own callers do.
      lockAcquireTimeout: -1,
      ...options,
    });
  const auth = authClient({ autoRefreshToken: true, detectSessionInUrl: true });

  const accessToken = async () => (await auth.getSession()).data.session?.access_token ?? null;

  // Every table call carries the session's token, or the publishable key without one.
  const rest = new PostgrestClient(new URL("rest/v1", base).href, {
    schema: "public",
    fetch: async (input, init) => {
      const headers = new Headers(init?.headers);
      if (!headers.has("apikey")) headers.set("apikey", key);
      if (!headers.has("Authorization")) headers.set("Authorization", `Bearer ${(await accessToken()) ?? key}`);
      return send(input, { ...init, headers });
    },
  });

  let feed: Promise<RealtimeClient> | undefined;
  const realtime = () =>
    (feed ??= import("@supabase/realtime-js").then(async ({ RealtimeClient }) => {
      const url = new URL("realtime/v1", base);
      url.protocol = url.protocol.replace("http", "ws");
      const client = new RealtimeClient(url.href, {
        params: { apikey: key },
        // Asked on connecting and on every heartbeat; a change of session is passed on at once.
        accessToken: async () => (await accessToken()) ?? key,
        ...(settings.transport && { transport: settings.transport }),
      });
      auth.onAuthStateChange((_event, session) => void client.setAuth(session?.access_token ?? null));
      // Channels take the token they join with from the client: have it before the first one.
      await client.setAuth();
      return client;
    }));

  return {
    auth,
    from: (relation) => rest.from(relation),
    realtime,
    async renewSession() {
      const renewal = authClient({ autoRefreshToken: false, detectSessionInUrl: false, skipAutoInitialize: true });
      try {
        const { data, error } = await renewal.getSession();
        // Refused for good: the renewal has dropped the stored session. The page's client is told
        // so itself, as not every runtime passes notices between clients.
        if (error && refreshFailureKind(error) === "definite") await auth.signOut({ scope: "local" });
        return data.session;
      } finally {
        await renewal.dispose();
      }
    },
  };
}

/** The cookie a browser keeps the session in, named as the hosted web application names it. */
function browserStorageKey(url: string): string {
  return `sb-${new URL(url).hostname.split(".")[0]}-auth-token`;
}

/** The browser's cookie storage, loaded when first used: the desktop shell never needs it. */
function cookieStorage(): SupportedStorage {
  let loaded: Promise<SupportedStorage> | undefined;
  const storage = () => (loaded ??= import("./cookieStorage").then((module) => module.cookieStorage()));
  return {
    isServer: false,
    getItem: async (name) => (await storage()).getItem(name),
    setItem: async (name, value) => (await storage()).setItem(name, value),
    removeItem: async (name) => (await storage()).removeItem(name),
  };
}

let pageClient: CloudClient | undefined;

/**
 * The page's one backend client. Inside the desktop shell the session lives in local storage
 * (the shell's scheme has no cookies to rely on); in a browser in cookies, where the hosted web
 * application finds it too. One client per page, so background token refresh runs once.
 */
export function createClient(): CloudClient {
  const url = backendAddress();
  pageClient ??= createCloudClient(
    isShellStaticExport()
      ? { url, publishableKey: buildSettings.publishableKey, storage: window.localStorage, storageKey: namespacedClientStorageKey("bw-time-tracker-auth") }
      : { url, publishableKey: buildSettings.publishableKey, storage: cookieStorage(), storageKey: browserStorageKey(url) },
  );
  return pageClient;
}
