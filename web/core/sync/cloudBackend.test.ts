import { describe, expect, it, vi } from "vitest";
import { AuthApiError, AuthRetryableFetchError } from "@supabase/auth-js";
import { createCloudClient } from "../auth/cloudClient";
import { cloudBackend } from "./cloudBackend";

/** A backend client whose stored session is `session`; every table call answers `answer`. */
function client(session: object | null, answer: object) {
  const read = { eq: () => read, order: () => read, range: async () => answer };
  const query = { upsert: vi.fn(async () => answer), select: vi.fn(() => read) };
  const from = vi.fn(() => query);
  return { client: { auth: { getSession: async () => ({ data: { session }, error: null }) }, from } as never, from };
}

describe("the sync's cloud calls", () => {
  it("send nothing without a session, as a call that got no answer", async () => {
    const { client: offline, from } = client(null, { data: [], error: null, status: 200 });
    const backend = cloudBackend(offline);
    expect(await backend.upsert("customers", [{ id: "c1" }])).toMatchObject({ status: 0, error: { message: expect.any(String) } });
    expect(await backend.select("customers", "u1", { offset: 0, limit: 1000 })).toMatchObject({ data: null, status: 0, error: { message: expect.any(String) } });
    expect(from).not.toHaveBeenCalled();
  });

  it("pass the cloud's answer and its status on with a session", async () => {
    const refused = { data: null, error: { message: "boom" }, status: 500 };
    const { client: signedIn, from } = client({ access_token: "t" }, refused);
    const backend = cloudBackend(signedIn);
    expect(await backend.upsert("sessions", [{ id: "s1" }])).toEqual({ error: refused.error, status: 500 });
    expect(await backend.select("sessions", "u1", { offset: 0, limit: 1000 })).toEqual(refused);
    expect(from).toHaveBeenCalledWith("sessions");
  });
});

describe("a session whose refresh failed", () => {
  const offline = new AuthRetryableFetchError("Failed to fetch", 0);
  const ended = new AuthApiError("Invalid Refresh Token: Refresh Token Not Found", 400, "refresh_token_not_found");

  it.each([
    ["for want of an answer, the cloud still silent: nothing renewed, nothing sent", offline, 0, 0],
    ["for want of an answer, the cloud answering again: renewed and sent at once", offline, 200, 201],
    ["for good: neither asked nor renewed", ended, undefined, 0],
  ])("%s", async (_case, error, probeStatus, pushStatus) => {
    let session: object | null = null;
    const probe = vi.fn(async () => ({ data: [], error: null, status: probeStatus }));
    const upsert = vi.fn(async () => ({ error: null, status: 201 }));
    const renewSession = vi.fn(async () => (session = { access_token: "renewed" }));
    const client = {
      auth: { getSession: async () => (session ? { data: { session }, error: null } : { data: { session: null }, error }) },
      from: () => ({ upsert, select: () => ({ limit: () => ({ retry: probe }) }) }),
      renewSession,
    };
    expect(await cloudBackend(client as never).upsert("customers", [{ id: "c1" }])).toMatchObject({ status: pushStatus });
    expect(probe).toHaveBeenCalledTimes(probeStatus === undefined ? 0 : 1);
    expect(renewSession).toHaveBeenCalledTimes(probeStatus === 200 ? 1 : 0);
    expect(upsert).toHaveBeenCalledTimes(pushStatus ? 1 : 0);
  });
});

describe("a 401 from the cloud", () => {
  const user = { id: "u1", aud: "authenticated", role: "authenticated", email: "ada@example.com", app_metadata: {}, user_metadata: {}, created_at: "2025-01-01T00:00:00Z" };
  const base64url = (value: object) => Buffer.from(JSON.stringify(value)).toString("base64url");
  const expiresAt = Math.floor(Date.now() / 1000) + 3600;
  const token = (name: string) => `${base64url({ alg: "HS256" })}.${base64url({ sub: "u1", session_id: name, exp: expiresAt })}.sig`;
  const session = (name: string) => ({ access_token: token(name), refresh_token: `refresh-${name}`, token_type: "bearer", expires_in: 3600, expires_at: expiresAt, user });
  const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

  /** A real client against a cloud that refuses the first token; `refreshed` is its answer to the refresh. */
  function cloud(refusal: { code: string; message: string }, refreshed: Response) {
    const seen: string[] = [];
    const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = String(input);
      if (url.includes("/auth/v1/token")) return refreshed.clone();
      if (url.includes("/auth/v1/user")) return json(403, { code: 403, error_code: "session_not_found", msg: "Session from session_id claim in JWT does not exist" });
      const bearer = new Headers(init?.headers).get("Authorization") ?? "";
      seen.push(bearer);
      return bearer === `Bearer ${token("first")}` ? json(401, { ...refusal, details: null, hint: null }) : json(200, [{ id: "c1" }]);
    });
    const stored = new Map<string, string>();
    const storage = { getItem: (key: string) => stored.get(key) ?? null, setItem: (key: string, value: string) => void stored.set(key, value), removeItem: (key: string) => void stored.delete(key) };
    stored.set("session", JSON.stringify(session("first")));
    const client = createCloudClient({ url: "http://cloud.test", publishableKey: "publishable", storage, storageKey: "session", fetch: fetch as typeof globalThis.fetch });
    const events: string[] = [];
    client.auth.onAuthStateChange((event) => void events.push(event));
    return { backend: cloudBackend(client), seen, events, stored };
  }

  it("refreshes a token that expired and makes the call again, still signed in", async () => {
    const { backend, seen, events, stored } = cloud({ code: "PGRST303", message: "JWT expired" }, json(200, session("second")));
    expect(await backend.select("customers", "u1", { offset: 0, limit: 1000 })).toMatchObject({ data: [{ id: "c1" }], error: null, status: 200 });
    expect(seen).toEqual([`Bearer ${token("first")}`, `Bearer ${token("second")}`]);
    expect(events).not.toContain("SIGNED_OUT");
    expect(JSON.parse(stored.get("session")!).access_token).toBe(token("second"));
  });

  it("signs the page out when the session was ended elsewhere", async () => {
    const { backend, events, stored } = cloud(
      { code: "PGRST301", message: "JWT session has ended" },
      json(400, { code: "refresh_token_not_found", error_code: "refresh_token_not_found", msg: "Invalid Refresh Token: Refresh Token Not Found" }),
    );
    expect(await backend.upsert("customers", [{ id: "c1" }])).toMatchObject({ status: 401, error: { message: "JWT session has ended" } });
    expect(events).toContain("SIGNED_OUT");
    expect(stored.has("session")).toBe(false);
  });
});
