// Memory that clients with no more than the publishable key, or one account, can make the server
// hold: measured as the growth of the process's peak resident size while they try.
import { connect, type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  accessToken,
  addUser,
  call,
  type CloudServer,
  customerRow,
  peakResidentBytes,
  publishableKey,
  rawSocket,
  removeDataDir,
  resetPeak,
  signedInClient,
  startCloud,
  waitFor,
} from "./cloud";

const MB = 1024 * 1024;

// A TCP connection to the server that sends `head`, then up to `fillerBytes` of "a" while no answer
// has come; resolves with what the server answered ("" when nothing came within a few seconds).
function rawRequest(server: CloudServer, head: string, fillerBytes: number): Promise<string> {
  const { hostname, port } = new URL(server.url);
  return new Promise((resolve) => {
    const socket = connect(Number(port), hostname);
    let answer = "";
    let sent = 0;
    const piece = Buffer.alloc(64 * 1024, "a");
    const done = () => {
      socket.destroy();
      resolve(answer);
    };
    const pump = () => {
      while (!answer && sent < fillerBytes) {
        sent += piece.length;
        if (!socket.write(piece)) return void socket.once("drain", pump);
      }
      if (!answer) setTimeout(done, 5_000);
    };
    socket.on("data", (data) => {
      answer += data.toString();
      setTimeout(done, 200);
    });
    socket.on("error", done);
    socket.on("close", done);
    socket.once("connect", () => {
      socket.write(head);
      pump();
    });
  });
}

// A GET that reads the first bytes of its answer and then nothing more; resolves once the server
// started answering or closed the connection.
function unreadAnswer(server: CloudServer, path: string, token: string): Promise<Socket> {
  const { hostname, port } = new URL(server.url);
  return new Promise((resolve) => {
    const socket = connect(Number(port), hostname);
    socket.once("data", () => {
      socket.pause();
      resolve(socket);
    });
    socket.on("error", () => resolve(socket));
    socket.once("close", () => resolve(socket));
    socket.write(`GET ${path} HTTP/1.1\r\nHost: x\r\napikey: ${publishableKey}\r\nAuthorization: Bearer ${token}\r\n\r\n`);
  });
}

// Keeps `write` sending pieces of 16 KiB for `ms`, each once the connection took the last one, and
// answers the bytes it took. Past what its buffers hold, a connection takes only what the server reads.
async function bytesTaken(write: (piece: Buffer, taken: (error?: Error | null) => void) => void, ms: number) {
  const piece = Buffer.alloc(16 * 1024, "a");
  let taken = 0;
  const until = Date.now() + ms;
  await new Promise<void>((resolve) => {
    const next = (error?: Error | null) => {
      if (error || Date.now() >= until) return resolve();
      taken += piece.length;
      write(piece, next);
    };
    write(piece, next);
    setTimeout(resolve, ms);
  });
  return taken;
}

const joinFrame = (ref: string, topic: string, postgres_changes: object[], token?: string) =>
  JSON.stringify([ref, ref, topic, "phx_join", { config: { postgres_changes, private: false }, access_token: token }]);

describe("what hostile clients can make zentimo-cloud hold", () => {
  let server: CloudServer;
  let adaId: string;
  let adaToken: string;

  beforeAll(async () => {
    // A generous queue per realtime socket, so that only the server-wide budget bounds many of them.
    server = await startCloud(undefined, ["--realtime-queue-bytes", String(32 * MB)]);
    adaId = addUser(server.dataDir, "ada@example.com");
    adaToken = await accessToken(await signedInClient(server, "ada@example.com"));
  });
  afterAll(async () => {
    await server.stop();
    removeDataDir(server.dataDir);
  });

  const growth = async (attack: () => Promise<void>) => {
    resetPeak(server);
    const before = peakResidentBytes(server);
    await attack();
    return peakResidentBytes(server) - before;
  };

  const stillServing = async () => {
    expect(server.child.exitCode).toBeNull();
    expect((await call(server, `/rest/v1/customers?select=id&owner_user_id=eq.${adaId}`, { token: adaToken })).status).toBe(200);
  };

  it("refuses a chunk line or trailer that never ends without holding what it sends", async () => {
    const chunked = "POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const grown = await growth(async () => {
      for (const head of [`${chunked}5;name=`, `${chunked}0\r\nX-Trailer: `]) {
        const answer = await rawRequest(server, head, 48 * MB);
        expect(answer).toMatch(/^HTTP\/1\.1 (400|431) /);
        expect(answer.toLowerCase()).toContain("connection: close");
      }
    });
    expect(grown).toBeLessThan(8 * MB);
    await stillServing();
  });

  // Each opens a connection whose request the server refuses, and answers how to keep sending on it.
  const refusedConnections: [string, () => Promise<{ send: (piece: Buffer, done: (error?: Error | null) => void) => void; end: () => void }>][] = [
    ["a request whose chunk line never ends", async () => {
      const { hostname, port } = new URL(server.url);
      const socket = connect(Number(port), hostname).on("error", () => {});
      await new Promise((resolve) => socket.once("connect", resolve));
      socket.write("POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5;name=");
      return { send: (piece, done) => socket.write(piece, done), end: () => socket.destroy() };
    }],
    ["a realtime message that cannot be read", async () => {
      const { socket } = await rawSocket(server);
      socket.pause();
      socket.send("[1,");
      return { send: (piece, done) => socket.send(piece, { binary: false }, done), end: () => socket.terminate() };
    }],
  ];
  it.each(refusedConnections)("reads little of what a client keeps sending after %s is refused", async (_, open) => {
    // Loopback buffers hold a few MB; a server that kept reading would take hundreds.
    const connection = await open();
    const taken = await bytesTaken(connection.send, 1_500);
    connection.end();
    expect(taken).toBeLessThan(16 * MB);
    await stillServing();
  });

  it("holds a bounded amount of answers for readers that do not read", async () => {
    // 16 MB of rows, answered whole to each of 24 connections that never read them.
    const filler = "r".repeat(500_000);
    for (let n = 0; n < 32; n++) {
      const row = customerRow(adaId, crypto.randomUUID(), `${n} ${filler}`);
      expect((await call(server, "/rest/v1/customers", { method: "POST", token: adaToken, body: JSON.stringify(row) })).status).toBe(201);
    }
    const sockets: Socket[] = [];
    const grown = await growth(async () => {
      for (let n = 0; n < 24; n++) sockets.push(await unreadAnswer(server, `/rest/v1/customers?select=*&owner_user_id=eq.${adaId}`, adaToken));
    });
    expect(grown).toBeLessThan(96 * MB);
    await stillServing();
    for (const socket of sockets) socket.destroy();
  }, 60_000);

  it("keeps little per realtime channel, whatever filters an anonymous socket sends", async () => {
    // As much filter value per join as a message may carry, as a document of many small keys, on
    // a few sockets (a socket is closed after 20 refused joins).
    const document = `{${Array.from({ length: 4_500 }, (_, n) => `"k${n}":0`).join(",")}}`;
    const sockets = await Promise.all(Array.from({ length: 6 }, () => rawSocket(server)));
    const grown = await growth(async () => {
      for (const [s, { socket }] of sockets.entries()) {
        for (let n = 0; n < 16; n++) {
          const binding = { event: "*", schema: "public", table: "active_timer_states", filter: `state=eq.${document}` };
          socket.send(joinFrame(`${n}`, `realtime:big-${s}-${n}`, [binding]));
        }
      }
      await waitFor(() => sockets.every(({ frames }) => frames.length === 16));
    });
    for (const { frames } of sockets) for (const frame of frames) expect(frame[4]).toMatchObject({ status: "error" });
    expect(grown).toBeLessThan(24 * MB);
    for (const { socket } of sockets) socket.close();
  }, 60_000);

  it("holds a bounded amount of changes for one user's sockets that stopped reading", async () => {
    const graceId = addUser(server.dataDir, "grace@example.com");
    const graceToken = await accessToken(await signedInClient(server, "grace@example.com"));
    const joinOwnChannel = async (owner: string, token: string) => {
      const raw = await rawSocket(server);
      const binding = { event: "*", schema: "public", table: "customers", filter: `owner_user_id=eq.${owner}` };
      raw.socket.send(joinFrame("1", `realtime:owner-sync:${owner}`, [binding], token));
      await waitFor(() => raw.frames.length > 0);
      expect(raw.frames[0][4]).toMatchObject({ status: "ok" });
      return raw;
    };
    // As many stalled sockets as one session may hold, and a socket of another user that reads.
    const stalled = [];
    for (let n = 0; n < 32; n++) {
      const raw = await joinOwnChannel(graceId, graceToken);
      raw.socket.pause();
      stalled.push(raw);
    }
    const reader = await joinOwnChannel(adaId, adaToken);

    // 21 MB of changes for each stalled socket, within what one socket may have queued: rows of
    // 900 kB, written over and over.
    const ids = Array.from({ length: 4 }, () => crypto.randomUUID());
    const grown = await growth(async () => {
      for (let n = 0; n < 24; n++) {
        const row = customerRow(graceId, ids[n % ids.length], `${n} ${"s".repeat(900_000)}`);
        const written = await call(server, "/rest/v1/customers?on_conflict=id", {
          method: "POST", token: graceToken, body: JSON.stringify(row), headers: { Prefer: "resolution=merge-duplicates,return=minimal" },
        });
        expect(written.status).toBe(201);
      }
    });
    expect(grown).toBeLessThan(96 * MB);

    const row = customerRow(adaId);
    expect((await call(server, "/rest/v1/customers", { method: "POST", token: adaToken, body: JSON.stringify(row) })).status).toBe(201);
    await waitFor(() => reader.frames.some((frame) => (frame[4] as { data?: { record?: { id?: string } } }).data?.record?.id === row.id));
    await stillServing();
    for (const { socket } of [...stalled, reader]) socket.terminate();
  }, 120_000);
});
