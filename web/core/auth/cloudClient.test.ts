// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cloudBackend } from "../sync/cloudBackend";
import { createCloudClient, type CloudClient } from "./cloudClient";
import { namespacedClientStorageKey } from "./storageKey";

const shell = vi.hoisted(() => ({ isStaticExport: false }));
vi.mock("../bridge/shellRuntime", () => ({ isShellStaticExport: () => shell.isStaticExport }));

// Each test gets a fresh module, as a fresh page would.
async function loadCreateClient() {
  vi.resetModules();
  return (await import("./cloudClient")).createClient;
}

const session = {
  access_token: "token",
  refresh_token: "refresh",
  token_type: "bearer",
  expires_in: 3600,
  expires_at: Math.floor(Date.now() / 1000) + 3600,
  user: { id: "u1", aud: "authenticated", app_metadata: {}, user_metadata: {}, created_at: "2025-03-01T00:00:00Z" },
};

const KEY = namespacedClientStorageKey("bw-time-tracker-auth");
const base64url = (value: object) => Buffer.from(JSON.stringify(value)).toString("base64url");
const token = (name: string, exp: number) => `${base64url({ alg: "HS256" })}.${base64url({ sub: "u1", session_id: name, exp })}.sig`;
/** A session as the client stores it, its access token living `lifeS` seconds from now. */
function issued(name: string, lifeS: number) {
  const expiresAt = Math.floor(Date.now() / 1000) + lifeS;
  return { ...session, access_token: token(name, expiresAt), refresh_token: `refresh-${name}`, expires_in: 3600, expires_at: expiresAt };
}
const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

/** Clients a test made, their timers and channels ended after it. */
const clients: CloudClient[] = [];
afterEach(async () => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  await Promise.all(clients.splice(0).map((client) => client.auth.dispose()));
});

describe("createClient", () => {
  beforeEach(() => localStorage.clear());

  it("inside the shell keeps the session in local storage under the namespaced key", async () => {
    shell.isStaticExport = true;
    localStorage.setItem(KEY, JSON.stringify(session));
    const createClient = await loadCreateClient();

    const client = createClient();
    clients.push(client);
    expect(createClient()).toBe(client);
    expect((await client.auth.getSession()).data.session?.user.id).toBe("u1");
  });

  it("in a browser ignores local storage and hands out one client per page", async () => {
    shell.isStaticExport = false;
    localStorage.setItem(KEY, JSON.stringify(session));
    const createClient = await loadCreateClient();

    const client = createClient();
    clients.push(client);
    expect(createClient()).toBe(client);
    expect((await client.auth.getSession()).data.session).toBeNull();
  });

  it("in a browser reads the session from the cookie the hosted web application's client writes", async () => {
    shell.isStaticExport = false;
    // The page's own origin is the cloud's here, so the cookie is named after its host.
    const cookie = `sb-${location.hostname.split(".")[0]}-auth-token`;
    document.cookie = `${cookie}=base64-${base64url(session)}; path=/`;
    const client = (await loadCreateClient())();
    clients.push(client);
    try {
      expect((await client.auth.getSession()).data.session?.user.id).toBe("u1");
    } finally {
      document.cookie = `${cookie}=; path=/; max-age=0`;
    }
  });
});

describe("a session whose refresh got no answer", () => {
  /**
   * The cloud on the wire: while `down` every request fails as a lost network does. A refresh token
   * works once; a second use is refused for good, as a copy of a stolen token would be, and so is
   * one of a session in `ended`.
   */
  function fakeCloud() {
    // `refreshes`: the refresh token of every refresh request that reached it.
    const cloud = { down: false, ended: new Set<string>(), refreshes: [] as string[], pushedWith: [] as string[] };
    const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      if (cloud.down) throw new TypeError("Failed to fetch");
      const url = new URL(String(input));
      if (url.pathname === "/auth/v1/token") {
        const presented = (JSON.parse(String(init?.body)) as { refresh_token: string }).refresh_token;
        const reused = cloud.refreshes.includes(presented);
        cloud.refreshes.push(presented);
        if (cloud.ended.has(presented)) return json(400, { code: "refresh_token_not_found", error_code: "refresh_token_not_found", msg: "Invalid Refresh Token: Refresh Token Not Found" });
        if (reused) return json(400, { code: "refresh_token_already_used", error_code: "refresh_token_already_used", msg: "Invalid Refresh Token: Already Used" });
        return json(200, issued(`s${cloud.refreshes.length}`, 3600));
      }
      if (url.pathname.startsWith("/rest/v1/") && init?.method === "POST") {
        cloud.pushedWith.push(new Headers(init.headers).get("Authorization") ?? "");
        return new Response(null, { status: 201 });
      }
      return json(200, []);
    });
    vi.stubGlobal("fetch", fetch);
    return cloud;
  }

  async function pageClient() {
    shell.isStaticExport = true;
    const client = (await loadCreateClient())();
    clients.push(client);
    const events: string[] = [];
    client.auth.onAuthStateChange((event) => void events.push(event));
    return { client, events };
  }

  beforeEach(() => localStorage.clear());

  it.each([
    ["with a new session: sync pushes at once", "answers", true],
    ["with a new session, no notices passing between clients", "answers", false],
    ["refusing the session for good: the page hears it is signed out", "refuses", true],
    ["refusing the session for good, no notices passing between clients", "refuses", false],
  ] as const)("is renewed at the next sync once the cloud is back, not a minute later: %s", async (_case, cloudBack, notices) => {
    vi.useFakeTimers({ now: Date.parse("2025-03-05T12:00:00Z"), toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    if (!notices) vi.stubGlobal("BroadcastChannel", undefined);
    localStorage.setItem(KEY, JSON.stringify(issued("first", -60)));
    const cloud = fakeCloud();
    cloud.down = true;
    const { client, events } = await pageClient();
    const backend = cloudBackend(client);

    // Offline, the client retries its refresh for about half a minute, then gives up for now.
    const offline = backend.upsert("customers", [{ id: "c1" }]);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await offline).toMatchObject({ status: 0 });

    cloud.down = false;
    if (cloudBack === "refuses") cloud.ended.add("refresh-first");
    await vi.advanceTimersByTimeAsync(10_000);
    const pushed = await backend.upsert("customers", [{ id: "c1" }]);
    expect(cloud.refreshes).toEqual(["refresh-first"]);
    if (cloudBack === "answers") {
      expect(pushed).toEqual({ error: null, status: 201 });
      const renewed = (await client.auth.getSession()).data.session;
      expect(renewed?.refresh_token).toBe("refresh-s1");
      expect(cloud.pushedWith).toEqual([`Bearer ${renewed?.access_token}`]);
      expect(events).not.toContain("SIGNED_OUT");
    } else {
      expect(pushed).toMatchObject({ status: 0 });
      expect(cloud.pushedWith).toEqual([]);
      expect(localStorage.getItem(KEY)).toBeNull();
      expect(events).toContain("SIGNED_OUT");
    }
  });

  it("is refreshed once when the page's two auth clients ask at the same moment", async () => {
    localStorage.setItem(KEY, JSON.stringify(issued("first", -60)));
    const cloud = fakeCloud();
    const { client, events } = await pageClient();

    const [renewed, read] = await Promise.all([client.renewSession(), client.auth.getSession(), client.renewSession()]);
    expect(cloud.refreshes).toEqual(["refresh-first"]);
    expect(renewed?.refresh_token).toBe("refresh-s1");
    expect(read.data.session?.refresh_token).toBe("refresh-s1");
    expect(JSON.parse(localStorage.getItem(KEY)!).refresh_token).toBe("refresh-s1");
    expect(events).not.toContain("SIGNED_OUT");
  });
});

describe("the change feed", () => {
  const present = <T,>(value: T | undefined): T => {
    if (value === undefined) throw new Error("not yet");
    return value;
  };

  /** A socket that opens at once and keeps what the client sends; `reply` answers a frame. */
  class FakeSocket {
    static opened: FakeSocket[] = [];
    readyState = 0;
    binaryType = "arraybuffer";
    sent: [string | null, string | null, string, string, Record<string, unknown>][] = [];
    onopen: ((event: unknown) => void) | null = null;
    onmessage: ((event: { data: string }) => void) | null = null;
    onclose: ((event: unknown) => void) | null = null;
    onerror: ((event: unknown) => void) | null = null;
    constructor(readonly url: string) {
      FakeSocket.opened.push(this);
      setTimeout(() => {
        this.readyState = 1;
        this.onopen?.({});
      });
    }
    send(data: string) {
      this.sent.push(JSON.parse(data));
    }
    reply(frame: (typeof this.sent)[number], response: Record<string, unknown>) {
      this.onmessage?.({ data: JSON.stringify([frame[0], frame[1], frame[2], "phx_reply", { status: "ok", response }]) });
    }
    close() {
      this.readyState = 3;
      this.onclose?.({ code: 1000 });
    }
  }

  it("loads only when asked, joins with the session's token and follows it when the session is refreshed", async () => {
    const items = new Map<string, string>();
    const storage = { getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => void items.set(key, value), removeItem: (key: string) => void items.delete(key) };
    items.set("session", JSON.stringify(issued("first", 3600)));
    const fetch = vi.fn(async () => json(200, issued("second", 3600)));
    const client = createCloudClient({ url: "http://cloud.test", publishableKey: "publishable", storage, storageKey: "session", fetch, transport: FakeSocket as never });
    clients.push(client);
    expect(FakeSocket.opened).toEqual([]);

    const feed = await client.realtime();
    feed.channel("owner-sync:u1").subscribe();
    const socket = await vi.waitFor(() => present(FakeSocket.opened[0]));
    expect(socket.url).toMatch(/^ws:\/\/cloud\.test\/realtime\/v1\/websocket\?apikey=publishable&vsn=/);
    const join = await vi.waitFor(() => present(socket.sent.find((frame) => frame[3] === "phx_join")));
    expect(join[4].access_token).toBe(JSON.parse(items.get("session")!).access_token);
    socket.reply(join, {});

    const { data } = await client.auth.refreshSession();
    await vi.waitFor(() => expect(socket.sent.filter((frame) => frame[3] === "access_token").map((frame) => frame[4].access_token)).toEqual([data.session?.access_token]));
  });
});
