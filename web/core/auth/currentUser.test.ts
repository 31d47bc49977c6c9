import { AuthApiError, AuthClient, AuthRetryableFetchError, AuthSessionMissingError } from "@supabase/supabase-js";
import { describe, expect, it, vi } from "vitest";
import { currentAuthUser, storedSessionUser } from "./currentUser";

const user = { id: "u1", email: "ada@example.com" };
const KEY = "bw-time-tracker-auth:test";

/** A stored session as the client writes it; its access token expired `agoS` seconds ago. */
function storedSession(agoS: number) {
  const expiresAt = Math.floor(Date.now() / 1000) - agoS;
  return { access_token: "expired.access.token", refresh_token: "refresh-1", token_type: "bearer", expires_in: 3600, expires_at: expiresAt, user: { ...user, aud: "authenticated" } };
}

function memoryStorage(value: unknown) {
  const items = new Map<string, string>(value === null ? [] : [[KEY, JSON.stringify(value)]]);
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, text: string) => void items.set(key, text),
    removeItem: (key: string) => void items.delete(key),
  };
}

/** A client double: `getUser` answers as given; the stored session is `stored`. */
function fakeAuth(getUser: () => Promise<unknown>, stored: unknown = storedSession(10)) {
  return { storage: memoryStorage(stored), storageKey: KEY, getUser } as never;
}

describe("the stored session and the cloud's word on it", () => {
  it.each([
    ["the cloud confirms the user", { data: { user }, error: null }, user],
    ["the cloud cannot be reached: the stored session stands", { data: { user: null }, error: new AuthRetryableFetchError("Failed to fetch", 0) }, user],
    ["the cloud fails with a 503: the stored session stands", { data: { user: null }, error: new AuthRetryableFetchError("Service Unavailable", 503) }, user],
    ["the cloud ended the session", { data: { user: null }, error: new AuthSessionMissingError() }, null],
    ["the cloud refuses the refresh token", { data: { user: null }, error: new AuthApiError("Invalid Refresh Token: Refresh Token Not Found", 400, "refresh_token_not_found") }, null],
  ])("when %s", async (_, answer, expected) => {
    expect(await currentAuthUser(fakeAuth(async () => answer))).toEqual(expected);
  });

  it.each([
    ["nothing stored", null],
    ["no refresh token", { ...storedSession(10), refresh_token: "" }],
    ["no user", { ...storedSession(10), user: null }],
    ["not a session", "text"],
  ])("is nobody, without asking the cloud, with %s", async (_, stored) => {
    const getUser = vi.fn();
    expect(await currentAuthUser(fakeAuth(getUser, stored))).toBeNull();
    expect(getUser).not.toHaveBeenCalled();
  });

  it("keeps only the id and the address", async () => {
    const full = { ...user, email: undefined, aud: "authenticated", role: "authenticated" };
    expect(await currentAuthUser(fakeAuth(async () => ({ data: { user: full }, error: null })))).toEqual({ id: "u1", email: null });
  });

  it("opens on the stored session when the cloud has not answered in time, and hears of a refusal later", async () => {
    let answer!: (result: unknown) => void;
    const onRefusedLater = vi.fn();
    const auth = fakeAuth(() => new Promise((resolve) => (answer = resolve)));
    expect(await currentAuthUser(auth, { waitMs: 10, onRefusedLater })).toEqual(user);
    answer({ data: { user: null }, error: new AuthApiError("Invalid Refresh Token: Already Used", 400, "refresh_token_already_used") });
    await vi.waitFor(() => expect(onRefusedLater).toHaveBeenCalledTimes(1));
  });

  it.each([
    ["confirms", { data: { user }, error: null }],
    ["still cannot be reached", { data: { user: null }, error: new AuthRetryableFetchError("Failed to fetch", 0) }],
  ])("does not call a late answer that %s a refusal", async (_, late) => {
    let answer!: (result: unknown) => void;
    const onRefusedLater = vi.fn();
    const checked = new Promise<unknown>((resolve) => (answer = resolve));
    const auth = fakeAuth(() => checked);
    expect(await currentAuthUser(auth, { waitMs: 10, onRefusedLater })).toEqual(user);
    answer(late);
    await checked;
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(onRefusedLater).not.toHaveBeenCalled();
  });
});

describe("with the cloud client itself", () => {
  /** The auth client on a stored session whose access token expired a minute ago; `fetch` plays the cloud. */
  function client(fetch: typeof globalThis.fetch) {
    const storage = memoryStorage(storedSession(60));
    const auth = new AuthClient({ url: "http://cloud.invalid/auth/v1", storageKey: KEY, storage, fetch, autoRefreshToken: false, persistSession: true, detectSessionInUrl: false });
    return { auth, storage };
  }

  it("reads the stored session the client keeps, also with an expired access token", async () => {
    const { auth } = client(vi.fn() as never);
    expect(await storedSessionUser(auth as never)).toEqual(user);
  });

  it.each([
    ["no network", () => Promise.reject(new TypeError("Failed to fetch"))],
    ["a 503", async () => new Response(JSON.stringify({ msg: "unavailable" }), { status: 503 })],
  ])("opens on the stored session with %s, while the client still retries the refresh", async (_, answer) => {
    const fetch = vi.fn(answer);
    const { auth, storage } = client(fetch as never);
    expect(await currentAuthUser(auth as never, { waitMs: 300 })).toEqual(user);
    expect(fetch).toHaveBeenCalled();
    expect(storage.items.has(KEY)).toBe(true);
  });

  it("leads to sign-in when the cloud refuses the refresh token", async () => {
    const fetch = vi.fn(async () => new Response(JSON.stringify({ error_code: "refresh_token_not_found", msg: "Invalid Refresh Token: Refresh Token Not Found" }), { status: 400 }));
    const { auth, storage } = client(fetch as never);
    expect(await currentAuthUser(auth as never, { waitMs: 3000 })).toBeNull();
    expect(storage.items.has(KEY)).toBe(false);
  });
});
