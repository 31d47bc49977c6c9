// What one client can try against the server with no more than the publishable key (and, where
// said, an account of its own): the server stays up, its memory stays bounded, and ended sessions
// are shut out.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import WebSocket from "ws";
import {
  accessToken,
  addUser,
  call,
  cli,
  cloudBinary,
  cloudClient,
  type CloudServer,
  customerRow,
  latestMail,
  publishableKey,
  rawSocket,
  removeDataDir,
  signedInClient,
  sleep,
  startCloud,
  waitFor,
  within,
} from "./cloud";

function joinFrame(topic: string, owner: string, token?: string, ref = "1") {
  const postgres_changes = ["customers", "sessions", "active_timer_states"].map((table) => ({
    event: "*",
    schema: "public",
    table,
    filter: `owner_user_id=eq.${owner}`,
  }));
  return JSON.stringify([ref, ref, topic, "phx_join", { config: { postgres_changes, private: false }, access_token: token }]);
}

const residentBytes = (server: CloudServer) =>
  Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${server.child.pid}/status`, "utf8"))![1]) * 1024;

const nested = (depth: number) => "[".repeat(depth) + "]".repeat(depth);

describe("zentimo-cloud under hostile clients", () => {
  let server: CloudServer;
  let adaId: string;
  let adaToken: string;

  beforeAll(async () => {
    server = await startCloud();
    adaId = addUser(server.dataDir, "ada@example.com");
    addUser(server.dataDir, "eve@example.com");
    adaToken = await accessToken(await signedInClient(server, "ada@example.com"));
  });
  afterAll(async () => {
    await server.stop();
    removeDataDir(server.dataDir);
  });

  const stillServing = async () => {
    expect(server.child.exitCode).toBeNull();
    expect((await call(server, `/rest/v1/customers?select=*&owner_user_id=eq.${adaId}`, { token: adaToken })).status).toBe(200);
  };

  it("refuses deeply nested documents at every door and stays up", async () => {
    // Each as deep as fits within that door's size bound.
    const rest = await call(server, "/rest/v1/customers?on_conflict=id", { method: "POST", body: nested(300_000), token: adaToken });
    expect(rest.status).toBe(400);
    expect(await rest.json()).toMatchObject({ code: "PGRST102", details: null, hint: null });
    const auth = await call(server, "/auth/v1/verify", {
      method: "POST",
      body: `{"email":"ada@example.com","type":"email","token":${nested(5_000)}}`,
    });
    expect(auth.status).toBe(400);
    expect(await auth.json()).toMatchObject({ code: "bad_json", error_code: "bad_json" });
    await stillServing();

    const { socket, closed } = await rawSocket(server);
    socket.send(`["1","1","realtime:x","phx_join",{"config":${nested(20_000)}}]`);
    expect((await within(closed)).code).toBe(1009);
    const garbled = await rawSocket(server);
    garbled.socket.send("[1,");
    expect((await within(garbled.closed)).code).toBe(1008);
    await stillServing();
  });

  it("refuses large sign-in bodies and realtime messages by their size, before reading them", async () => {
    // Many small objects: the costliest kind of document to parse for its size.
    const emptyObjects = `[${"{},".repeat(349_000)}{}]`;
    for (const path of ["/auth/v1/token?grant_type=refresh_token", "/auth/v1/otp", "/auth/v1/verify"]) {
      const refused = await call(server, path, { method: "POST", body: emptyObjects });
      expect(refused.status, path).toBe(413);
    }
    const small = await call(server, "/auth/v1/token?grant_type=refresh_token", { method: "POST", body: JSON.stringify({ refresh_token: "x".repeat(8_000) }) });
    expect(small.status).toBe(400);
    expect(await small.json()).toMatchObject({ code: "refresh_token_not_found" });

    const { socket, frames, closed } = await rawSocket(server);
    const filter = `owner_user_id=eq.${"a".repeat(70_000)}`;
    socket.send(JSON.stringify(["1", "1", "realtime:x", "phx_join", { config: { postgres_changes: [{ event: "*", schema: "public", table: "customers", filter }] } }]));
    expect((await within(closed)).code).toBe(1009);
    expect(frames).toEqual([]);
    await stillServing();
  });

  it("caps the channels one socket joins and closes a socket that keeps asking", async () => {
    const { socket, frames, closed } = await rawSocket(server);
    for (let channel = 0; channel < 3000 && socket.readyState === WebSocket.OPEN; channel++)
      socket.send(joinFrame(`realtime:flood-${channel}`, adaId, adaToken, String(channel)));
    expect((await within(closed)).code).toBe(1008);
    const replies = frames.filter((frame) => frame[3] === "phx_reply") as [string, string, string, string, { status: string; response: { reason?: string } }][];
    expect(replies.filter(([, , , , payload]) => payload.status === "ok")).toHaveLength(100);
    expect(replies.find(([, , , , payload]) => payload.status === "error")?.[4].response.reason).toMatch(/Too many channels/);
    await stillServing();
  });

  it("drops a subscriber that stops reading while the others keep receiving", async () => {
    const topic = `realtime:owner-sync:${adaId}`;
    const reader = await rawSocket(server);
    const stalled = await rawSocket(server);
    for (const { socket } of [reader, stalled]) socket.send(joinFrame(topic, adaId, adaToken));
    await waitFor(() => reader.frames.length > 0 && stalled.frames.length > 0);
    (stalled.socket as unknown as { _socket: { pause(): void } })._socket.pause();

    const before = residentBytes(server);
    let peak = before;
    const rows = 80;
    for (let n = 0; n < rows; n++) {
      const row = customerRow(adaId, crypto.randomUUID(), `${n} ${"x".repeat(900_000)}`);
      const written = await call(server, "/rest/v1/customers?on_conflict=id", {
        method: "POST",
        body: JSON.stringify(row),
        token: adaToken,
        headers: { Prefer: "resolution=merge-duplicates,return=minimal" },
      });
      expect(written.status).toBe(201);
      peak = Math.max(peak, residentBytes(server));
    }
    const notices = () => reader.frames.filter((frame) => frame[3] === "postgres_changes").length;
    await waitFor(() => notices() === rows);
    // Unbounded, the stalled socket's queue alone would hold all 72 MB of notices.
    expect(peak - before).toBeLessThan(40 * 1024 * 1024);
    reader.socket.close();
    stalled.socket.terminate();
  }, 180_000);

  it("closes a live subscription the moment its session signs out", async () => {
    const device = await signedInClient(server, "ada@example.com");
    const writer = await signedInClient(server, "ada@example.com");
    const topic = `realtime:owner-sync:${adaId}`;
    // A second socket holding the same access token, as a copied token would.
    const copy = await rawSocket(server);
    const endedToken = await accessToken(device);
    copy.socket.send(joinFrame(topic, adaId, endedToken));
    await waitFor(() => copy.frames.some((frame) => frame[3] === "phx_reply"));

    expect((await device.auth.signOut({ scope: "local" })).error).toBeNull();
    await waitFor(() => copy.frames.some((frame) => frame[3] === "phx_close"));
    const notice = copy.frames.find((frame) => frame[3] === "system" && (frame[4] as { status: string }).status === "error");
    expect(notice?.[4]).toMatchObject({ message: "Session has ended" });

    const count = copy.frames.length;
    expect((await writer.from("customers").upsert(customerRow(adaId), { onConflict: "id" })).error).toBeNull();
    await sleep(300);
    expect(copy.frames).toHaveLength(count);

    // The ended session's token is refused at a new join and as a token change.
    const late = await rawSocket(server);
    late.socket.send(joinFrame(topic, adaId, endedToken));
    late.socket.send(joinFrame("realtime:other", adaId, await accessToken(writer), "2"));
    await waitFor(() => late.frames.filter((frame) => frame[3] === "phx_reply").length === 2);
    expect(late.frames.find((frame) => frame[3] === "phx_reply")?.[4]).toMatchObject({ status: "error", response: { reason: "Session has ended" } });
    late.socket.send(JSON.stringify(["2", "3", "realtime:other", "access_token", { access_token: endedToken }]));
    await waitFor(() => late.frames.some((frame) => frame[2] === "realtime:other" && frame[3] === "phx_close"));
    for (const { socket } of [copy, late]) socket.close();
  });

  it("locks code guessing across fresh codes until an administrator unlocks", async () => {
    const client = cloudClient(server);
    const request = async () => {
      expect((await client.auth.signInWithOtp({ email: "eve@example.com", options: { shouldCreateUser: false } })).error).toBeNull();
      return latestMail(server.dataDir, "eve@example.com").code;
    };
    const verify = (token: string) => client.auth.verifyOtp({ email: "eve@example.com", token, type: "email" });
    for (let code = 0; code < 2; code++) {
      const right = await request();
      const wrong = right === "000000" ? "111111" : "000000";
      for (let attempt = 0; attempt < 5; attempt++) expect((await verify(wrong)).error?.code).toBe("otp_expired");
    }
    // Ten wrong codes this hour: even the right one is refused, with the same answer.
    expect((await verify(await request())).error?.code).toBe("otp_expired");
    expect(cli(server.dataDir, "users", "unlock", "eve@example.com")).toContain("unlocked eve@example.com");
    expect((await verify(await request())).error).toBeNull();
  });

  it.each([
    ["an array with quoted columns", () => [customerRow(""), customerRow("")], 201, null],
    ["an impossible date", () => ({ ...customerRow(""), created_at: "2025-02-30T09:30:00Z" }), 400, "22008"],
    ["an hour past the day", () => ({ ...customerRow(""), updated_at: "2025-03-01T25:00:00Z" }), 400, "22008"],
    ["a malformed timestamp", () => ({ ...customerRow(""), deleted_at: "2025-03-01T09:30:00.Z" }), 400, "22007"],
  ])("upserts %s like the database", async (_name, rows, status, code) => {
    const owned = (row: Record<string, unknown>) => ({ ...row, owner_user_id: adaId });
    const body = rows();
    const client = await signedInClient(server, "ada@example.com");
    const { error, status: answered } = await client
      .from("customers")
      .upsert(Array.isArray(body) ? body.map(owned) : owned(body), { onConflict: "id" });
    expect(answered).toBe(status);
    expect(error?.code ?? null).toBe(code);
  });

  it("lists its limits in --help", () => {
    const help = execFileSync(cloudBinary(), ["--help"], { encoding: "utf8" });
    for (const option of ["--json-depth", "--connections-per-address", "--realtime-channels", "--realtime-queue-bytes", "--code-failures",
      "--max-rows", "--pending-write-bytes", "--realtime-queue-total-bytes", "--realtime-sockets-per-session", "--trusted-proxy", "--realtime-message-bytes"])
      expect(help).toContain(option);
  });
});

describe("connection limits", () => {
  let server: CloudServer;

  beforeAll(async () => {
    server = await startCloud(undefined, ["--connections-per-address", "3", "--realtime-join-deadline", "1"]);
  });
  afterAll(async () => {
    await server.stop();
    removeDataDir(server.dataDir);
  });

  it("closes sockets that join nothing, and limits connections per address", async () => {
    const held = await Promise.all([rawSocket(server), rawSocket(server), rawSocket(server)]);
    await expect(rawSocket(server)).rejects.toThrow();
    // Any local process may use any loopback address: they are all one client.
    await expect(rawSocket(server, "127.0.0.2")).rejects.toThrow();
    for (const { closed } of held) expect((await within(closed)).code).toBe(1008);
    expect((await call(server, "/rest/v1/customers?select=*")).status).toBe(200);
  });

  it("counts loopback addresses apart when asked to", async () => {
    const apart = await startCloud(undefined, ["--connections-per-address", "1", "--loopback-addresses-apart"]);
    try {
      const held = await rawSocket(apart);
      await expect(rawSocket(apart)).rejects.toThrow();
      const other = await rawSocket(apart, "127.0.0.2");
      held.socket.close();
      other.socket.close();
    } finally {
      await apart.stop();
      removeDataDir(apart.dataDir);
    }
  });
});
