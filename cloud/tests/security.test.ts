import { afterAll, beforeAll, describe, expect, it } from "vitest";
import WebSocket from "ws";
import {
  accessToken,
  addUser,
  call,
  cli,
  cloudClient,
  type CloudServer,
  customerRow,
  latestMail,
  publishableKey,
  removeDataDir,
  signedInClient,
  sleep,
  startCloud,
} from "./cloud";

const base64url = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");

// Joins Ada's owner channel over a raw socket and answers the join reply.
async function joinReply(server: CloudServer, token: string): Promise<{ status: string; response: unknown }> {
  const socket = new WebSocket(`${server.url.replace("http", "ws")}/realtime/v1/websocket?apikey=${publishableKey}&vsn=2.0.0`);
  await new Promise((resolve, reject) => socket.once("open", resolve).once("error", reject));
  const reply = new Promise<{ status: string; response: unknown }>((resolve) =>
    socket.on("message", (data) => {
      const frame = JSON.parse(data.toString());
      if (frame[3] === "phx_reply") resolve(frame[4]);
    }),
  );
  socket.send(
    JSON.stringify([
      "1",
      "1",
      "realtime:owner-sync:x",
      "phx_join",
      { config: { postgres_changes: [{ event: "*", schema: "public", table: "customers" }] }, access_token: token },
    ]),
  );
  const answer = await reply;
  socket.close();
  return answer;
}

describe("what one user can never do to another", () => {
  let server: CloudServer;
  let adaId: string;
  let eveId: string;
  let adaToken: string;
  let eveToken: string;

  beforeAll(async () => {
    server = await startCloud();
    adaId = addUser(server.dataDir, "ada@example.com");
    eveId = addUser(server.dataDir, "eve@example.com");
    adaToken = await accessToken(await signedInClient(server, "ada@example.com"));
    eveToken = await accessToken(await signedInClient(server, "eve@example.com"));
  });
  afterAll(async () => {
    await server.stop();
    removeDataDir(server.dataDir);
  });

  const upsert = (table: string, row: object, token: string) =>
    call(server, `/rest/v1/${table}?on_conflict=${table === "active_timer_states" ? "owner_user_id" : "id"}`, {
      method: "POST",
      body: JSON.stringify(row),
      token,
      headers: { Prefer: "resolution=merge-duplicates,return=minimal" },
    });

  it("keeps rows apart over REST", async () => {
    const adaCustomer = customerRow(adaId);
    expect((await upsert("customers", adaCustomer, adaToken)).status).toBe(201);
    expect((await upsert("active_timer_states", { owner_user_id: adaId, state: { kind: "idle" } }, adaToken)).status).toBe(201);

    for (const table of ["customers", "sessions", "active_timer_states"]) {
      const read = await call(server, `/rest/v1/${table}?select=*&owner_user_id=eq.${adaId}`, { token: eveToken });
      expect(await read.json()).toEqual([]);
    }
    const cases = [
      ["customers", customerRow(adaId), "a row for another owner"],
      ["customers", { ...customerRow(eveId, adaCustomer.id, "Taken") }, "another user's id"],
      ["customers", { id: adaCustomer.id, name: "Renamed" }, "a partial update of another user's row"],
      ["active_timer_states", { owner_user_id: adaId, state: { kind: "idle" } }, "another user's timer"],
    ] as const;
    for (const [table, row, name] of cases) {
      const response = await upsert(table, row, eveToken);
      expect(response.status, name).toBe(403);
      expect((await response.json()).code, name).toBe("42501");
    }
    const adaRows = await call(server, `/rest/v1/customers?select=*&owner_user_id=eq.${adaId}`, { token: adaToken });
    expect(await adaRows.json()).toEqual([adaCustomer]);
  });

  it("refuses forged, unsigned and expired tokens", async () => {
    const [header, payload] = adaToken.split(".");
    const claims = JSON.parse(Buffer.from(payload, "base64url").toString());
    const forgedClaims = `${header}.${base64url({ ...claims, sub: eveId })}.${adaToken.split(".")[2]}`;
    const unsigned = `${base64url({ alg: "none", typ: "JWT" })}.${base64url(claims)}.`;
    const otherKey = `${header}.${payload}.${Buffer.alloc(32, 7).toString("base64url")}`;
    const expiredServer = await startCloud(server.dataDir, ["--token-lifetime", "1"]);
    const expiring = await accessToken(await signedInClient(expiredServer, "ada@example.com"));
    await expiredServer.stop();
    await sleep(2100);

    for (const token of [forgedClaims, unsigned, otherKey, expiring]) {
      expect((await call(server, `/rest/v1/customers?select=*`, { token })).status).toBe(401);
      expect((await upsert("customers", customerRow(adaId), token)).status).toBe(401);
      expect((await call(server, "/auth/v1/user", { token })).status).toBe(403);
      expect((await joinReply(server, token)).status).toBe("error");
    }
    expect((await joinReply(server, adaToken)).status).toBe("ok");
  });

  it("cannot guess, reuse or outwait codes", async () => {
    const client = cloudClient(server);
    const verify = (token: string) => client.auth.verifyOtp({ email: "ada@example.com", token, type: "email" });

    await client.auth.signInWithOtp({ email: "ada@example.com", options: { shouldCreateUser: false } });
    const code = latestMail(server.dataDir, "ada@example.com").code;
    const wrong = code === "000000" ? "111111" : "000000";
    for (let attempt = 0; attempt < 5; attempt++) expect((await verify(wrong)).error).not.toBeNull();
    expect((await verify(code)).error?.code).toBe("otp_expired");

    await client.auth.signInWithOtp({ email: "ada@example.com", options: { shouldCreateUser: false } });
    const fresh = latestMail(server.dataDir, "ada@example.com").code;
    expect((await verify(fresh)).error).toBeNull();
    expect((await verify(fresh)).error).not.toBeNull();

    const shortCodes = await startCloud(server.dataDir, ["--code-lifetime", "1"]);
    try {
      const shortClient = cloudClient(shortCodes);
      await shortClient.auth.signInWithOtp({ email: "ada@example.com", options: { shouldCreateUser: false } });
      await sleep(1200);
      const late = await shortClient.auth.verifyOtp({
        email: "ada@example.com",
        token: latestMail(server.dataDir, "ada@example.com").code,
        type: "email",
      });
      expect(late.error).not.toBeNull();
    } finally {
      await shortCodes.stop();
    }
  });

  it("creates no account and throttles repeated code requests", async () => {
    const strict = await startCloud(server.dataDir, ["--code-resend-interval", "60"]);
    try {
      const client = cloudClient(strict);
      const unknown = await client.auth.signInWithOtp({ email: "mallory@example.com", options: { shouldCreateUser: true } });
      expect(unknown.error).not.toBeNull();
      expect(cli(server.dataDir, "users", "list")).not.toContain("mallory");
      expect((await client.auth.signInWithOtp({ email: "eve@example.com" })).error).toBeNull();
      expect((await client.auth.signInWithOtp({ email: "eve@example.com" })).error?.status).toBe(429);
    } finally {
      await strict.stop();
    }
  });

  it("needs the publishable key, limits bodies and answers preflights", async () => {
    expect((await fetch(`${server.url}/rest/v1/customers?select=*`)).status).toBe(401);
    const huge = await upsert("customers", { ...customerRow(adaId), name: "x".repeat(2 * 1024 * 1024) }, adaToken);
    expect(huge.status).toBe(413);

    const preflight = await fetch(`${server.url}/rest/v1/customers?select=*`, {
      method: "OPTIONS",
      headers: {
        Origin: "shell://localhost",
        "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "apikey,authorization,content-type,prefer",
      },
    });
    expect(preflight.status).toBe(200);
    expect(preflight.headers.get("access-control-allow-origin")).toBe("*");
    expect(preflight.headers.get("access-control-allow-methods")).toContain("POST");
    expect(preflight.headers.get("access-control-allow-headers")).toContain("prefer");
    expect(preflight.headers.get("access-control-allow-credentials")).toBeNull();
  });

  it("keeps answering while another client stalls mid-request", async () => {
    const { connect } = await import("node:net");
    const port = Number(new URL(server.url).port);
    const stalled = connect(port, "127.0.0.1", () => stalled.write("POST /rest/v1/customers HTTP/1.1\r\nContent-Length: 100\r\n\r\n{"));
    await sleep(100);
    const read = await call(server, `/rest/v1/customers?select=*&owner_user_id=eq.${adaId}`, { token: adaToken });
    expect(read.status).toBe(200);
    stalled.destroy();
  });

  it("keeps its secret and mail to its owner", async () => {
    const { statSync, readdirSync } = await import("node:fs");
    expect(statSync(`${server.dataDir}/jwt-secret`).mode & 0o777).toBe(0o600);
    for (const name of readdirSync(`${server.dataDir}/mailbox`))
      expect(statSync(`${server.dataDir}/mailbox/${name}`).mode & 0o777).toBe(0o600);
  });
});
