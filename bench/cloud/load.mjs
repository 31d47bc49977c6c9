// Realtime load on one zentimo-cloud: 200 subscribers (50 users, four sockets each) while writers
// upsert rows for all users; optionally beside 50 hostile clients (driven from a thread of their
// own, so they do not slow the good clients' event loop): sockets that flood joins and never read,
// requests whose chunk extension never ends, 1 MB bodies of empty objects to the token route,
// joins with 1 MB filters, stalled sockets of one signed-in user whose rows keep changing, and
// reads of that user's large table that are never read.
// Every client has its own loopback address (127.0.0.x), as distinct hosts would, and the server
// counts loopback addresses apart, so the limits per address apply to each alone.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { Agent, request } from "node:http";
import { connect as connectTcp } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { isMainThread, parentPort, Worker, workerData } from "node:worker_threads";
import WebSocket from "ws";

const key = "zentimo-local-publishable-key";
const USERS = 50;
const SOCKETS_PER_USER = 4;
const WRITERS = 8;
const HOSTILE = 50;

const subscriberAddress = (n) => `127.0.0.${2 + n}`; // 200 of them
const writerAddress = (n) => `127.0.2.${1 + n}`;
const userAddress = (n) => `127.0.3.${1 + n}`;
const hostileAddress = (n) => `127.0.1.${1 + n}`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
}

export async function startCloud(binary, dataDir) {
  const args = ["serve", "--data", dataDir, "--port", "0", "--code-resend-interval", "0", "--loopback-addresses-apart"];
  const child = spawn(binary, args, {
    stdio: ["ignore", "ignore", "pipe"],
  });
  const url = await new Promise((resolve, reject) => {
    let log = "";
    child.stderr.on("data", (chunk) => {
      log += chunk;
      const found = /listening on (http:\/\/[0-9.]+:\d+)/.exec(log);
      if (found) resolve(found[1]);
    });
    child.once("exit", (code) => reject(new Error(`zentimo-cloud exited with ${code}: ${log}`)));
  });
  return { child, url };
}

// A POST with JSON from a given local address, over the caller's keep-alive agent.
function post(url, path, body, { agent, token = key, prefer } = {}) {
  const headers = { apikey: key, Authorization: `Bearer ${token}`, "Content-Type": "application/json" };
  if (prefer) headers.Prefer = prefer;
  return new Promise((resolve, reject) => {
    const req = request(url + path, { method: "POST", headers, agent }, (res) => {
      let text = "";
      res.on("data", (chunk) => (text += chunk));
      res.on("end", () =>
        res.statusCode < 300 ? resolve(text ? JSON.parse(text) : null) : reject(new Error(`${path}: ${res.statusCode} ${text}`)),
      );
    });
    req.once("error", reject);
    req.end(JSON.stringify(body));
  });
}

const agentFrom = (localAddress) => new Agent({ keepAlive: true, localAddress });

async function signIn(url, dataDir, email, agent) {
  await post(url, "/auth/v1/otp", { email, create_user: false }, { agent });
  const folder = join(dataDir, "mailbox");
  const code = readdirSync(folder)
    .sort()
    .reverse()
    .map((name) => JSON.parse(readFileSync(join(folder, name), "utf8")))
    .find((message) => message.to === email).code;
  return (await post(url, "/auth/v1/verify", { email, token: code, type: "email" }, { agent })).access_token;
}

function socketUrl(url) {
  return `${url.replace("http", "ws")}/realtime/v1/websocket?apikey=${key}&vsn=2.0.0`;
}

// One subscriber: joins its user's channel and records each notice's delay.
async function subscriber(url, user, localAddress, onNotice) {
  const socket = new WebSocket(socketUrl(url), { localAddress });
  await new Promise((resolve, reject) => socket.once("open", resolve).once("error", reject));
  const joined = new Promise((resolve, reject) => {
    socket.on("message", (data) => {
      const [, , , event, payload] = JSON.parse(data.toString());
      if (event === "phx_reply") (payload.status === "ok" ? resolve : reject)(payload);
      if (event === "postgres_changes") onNotice(payload.data.record);
    });
  });
  const postgres_changes = ["customers", "sessions", "active_timer_states"].map((table) => ({
    event: "*", schema: "public", table, filter: `owner_user_id=eq.${user.id}`,
  }));
  socket.send(JSON.stringify(["1", "1", `realtime:owner-sync:${user.id}`, "phx_join",
    { config: { postgres_changes, private: false }, access_token: user.token }]));
  await joined;
  return socket;
}

// Keeps one connection from `open` doing `onOpen`; when the server drops it, opens another.
// Answers the function that stops it for good.
function returning(open, onOpen, end) {
  let stopped = false;
  let socket;
  const connect = () => {
    if (stopped) return;
    socket = open();
    onOpen(socket);
    socket.once("close", () => setTimeout(connect, 50));
    socket.once("error", () => {});
  };
  connect();
  return () => {
    stopped = true;
    if (socket) end(socket);
  };
}

// The addresses of the hostile clients that have been connected at least once.
const arrived = new Set();

const returningWebSocket = (url, localAddress, onOpen) =>
  returning(() => new WebSocket(socketUrl(url), { localAddress }), (socket) => socket.once("open", () => {
    arrived.add(localAddress);
    onOpen(socket);
  }), (socket) => socket.terminate());

// Stops reading the socket and calls `send` every `everyMs` while it is open and the server keeps up.
function sendUnread(socket, everyMs, send) {
  socket._socket.pause();
  const timer = setInterval(() => {
    if (socket.readyState !== WebSocket.OPEN) return clearInterval(timer);
    if (socket.bufferedAmount > 1 << 20) return;
    send();
  }, everyMs);
}

// A hostile socket: floods joins and never reads; when it notices the server dropped it, it comes back.
function hostile(url, localAddress, stats) {
  return returningWebSocket(url, localAddress, (socket) => {
    let n = 0;
    sendUnread(socket, 10, () => {
      for (let i = 0; i < 100; i++, n++)
        socket.send(JSON.stringify([String(n), String(n), `realtime:flood-${n}`, "phx_join",
          { config: { postgres_changes: [{ event: "*", schema: "public", table: "customers" }] } }]));
      stats.joins += 100;
    });
  });
}

// A client that keeps one raw TCP connection doing `attack` (write to it, never read), and opens
// another whenever the server closes it.
function rawHostile(url, localAddress, attack) {
  const { hostname, port } = new URL(url);
  return returning(
    () => connectTcp({ host: hostname, port: Number(port), localAddress }).pause(),
    (socket) => socket.once("connect", () => {
      arrived.add(localAddress);
      attack(socket);
    }),
    (socket) => socket.destroy(),
  );
}

// Writes as much of `text` as the socket takes now, then again every 10 ms.
function keepWriting(socket, chunk) {
  const timer = setInterval(() => {
    if (socket.destroyed) return clearInterval(timer);
    if (socket.writableLength < 1 << 20) socket.write(chunk);
  }, 10);
}

const endlessExtension = (url, address) =>
  rawHostile(url, address, (socket) => {
    socket.write("POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5;x=");
    keepWriting(socket, "a".repeat(64 * 1024));
  });

const emptyObjects = `[${"{},".repeat(349_000)}{}]`;
const emptyObjectFlood = (url, address) =>
  rawHostile(url, address, (socket) => {
    const head = `POST /auth/v1/token?grant_type=refresh_token HTTP/1.1\r\nHost: x\r\napikey: ${key}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${emptyObjects.length}\r\n\r\n`;
    socket.resume();
    socket.on("data", () => {});
    const send = () => !socket.destroyed && socket.write(head + emptyObjects);
    send();
    const timer = setInterval(() => (socket.destroyed ? clearInterval(timer) : send()), 50);
  });

const unreadReads = (url, address, hostileUser) =>
  rawHostile(url, address, (socket) => {
    socket.write(`GET /rest/v1/customers?select=*&owner_user_id=eq.${hostileUser.id} HTTP/1.1\r\nHost: x\r\n` +
      `apikey: ${key}\r\nAuthorization: Bearer ${hostileUser.token}\r\n\r\n`);
  });

// Joins with about 1 MB of filter each, from a socket that never reads.
function bigFilters(url, localAddress) {
  const document = `{${Array.from({ length: 80_000 }, (_, n) => `"k${n}":0`).join(",")}}`;
  return returningWebSocket(url, localAddress, (socket) => {
    let n = 0;
    sendUnread(socket, 20, () => {
      n++;
      socket.send(JSON.stringify([String(n), String(n), `realtime:big-${n}`, "phx_join", {
        config: { postgres_changes: [{ event: "*", schema: "public", table: "active_timer_states", filter: `state=eq.${document}` }] },
      }]));
    });
  });
}

// A socket of the hostile user that joins its channel and then stops reading.
function stalledSubscriber(url, localAddress, hostileUser) {
  return returningWebSocket(url, localAddress, (socket) => {
    const postgres_changes = ["customers"].map((table) => ({ event: "*", schema: "public", table, filter: `owner_user_id=eq.${hostileUser.id}` }));
    socket.send(JSON.stringify(["1", "1", `realtime:owner-sync:${hostileUser.id}`, "phx_join",
      { config: { postgres_changes, private: false }, access_token: hostileUser.token }]));
    socket.once("message", () => socket._socket.pause());
  });
}

// The hostile user's own writer: rows of 500 kB, so its stalled sockets fill and its table is large.
function bigRowWriter(url, localAddress, hostileUser) {
  let stopped = false;
  const agent = agentFrom(localAddress);
  (async () => {
    for (let n = 0; !stopped; n++) {
      const id = n < 32 ? crypto.randomUUID() : `00000000-0000-4000-8000-${String(n % 32).padStart(12, "0")}`;
      await post(url, "/rest/v1/customers?on_conflict=id", {
        id, owner_user_id: hostileUser.id, name: `${n} ${"h".repeat(500_000)}`, currency: "EUR",
      }, { agent, token: hostileUser.token, prefer: "resolution=merge-duplicates,return=minimal" }).catch(() => {});
      await sleep(100);
    }
  })();
  return () => {
    stopped = true;
    agent.destroy();
  };
}

// The hostile clients' thread: says when every client is connected, attacks until told to stop, then
// answers its counts.
if (!isMainThread && workerData?.hostileUrl) {
  const stats = { joins: 0 };
  const url = workerData.hostileUrl;
  const hostileUser = workerData.hostileUser;
  const kinds = [
    (address) => hostile(url, address, stats),
    (address) => endlessExtension(url, address),
    (address) => emptyObjectFlood(url, address),
    (address) => bigFilters(url, address),
    (address) => stalledSubscriber(url, address, hostileUser),
    (address) => unreadReads(url, address, hostileUser),
  ];
  const stops = Array.from({ length: HOSTILE - 1 }, (_, h) => kinds[h % kinds.length](hostileAddress(h)));
  stops.push(bigRowWriter(url, hostileAddress(HOSTILE - 1), hostileUser));
  const ready = setInterval(() => {
    if (arrived.size < HOSTILE - 1) return;
    clearInterval(ready);
    parentPort.postMessage("ready");
  }, 50);
  parentPort.once("message", () => {
    for (const stop of stops) stop();
    parentPort.postMessage(stats);
  });
}

// Answers once every hostile client is connected, with the function that stops them.
async function startHostile(url, hostileUser) {
  const worker = new Worker(new URL(import.meta.url), { workerData: { hostileUrl: url, hostileUser } });
  await new Promise((resolve, reject) => worker.once("message", resolve).once("error", reject));
  return async () => {
    const stats = new Promise((resolve) => worker.once("message", resolve));
    worker.postMessage("stop");
    const counts = await stats;
    await worker.terminate();
    return counts;
  };
}

function residentBytes(pid) {
  return Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024;
}

// Runs writers for `seconds` against a fresh server; answers the figures of the good clients.
export async function realtimeLoad(binary, { seconds, withHostile }) {
  const dataDir = mkdtempSync(join(tmpdir(), "zentimo-cloud-load-"));
  const { child, url } = await startCloud(binary, dataDir);
  const agents = [];
  const sockets = [];
  let stopHostile;
  try {
    const users = [];
    for (let u = 0; u < USERS; u++) {
      const email = `load-${u}@example.com`;
      const id = /\(([0-9a-f-]{36})\)/.exec(execFileSync(binary, ["users", "add", email, "--data", dataDir], { encoding: "utf8" }))[1];
      const agent = agentFrom(userAddress(u));
      agents.push(agent);
      users.push({ id, token: await signIn(url, dataDir, email, agent), written: new Set(), sent: new Map() });
    }

    const delays = [];
    let foreign = 0;
    const received = [];
    for (let s = 0; s < USERS * SOCKETS_PER_USER; s++) {
      const user = users[s % USERS];
      const mine = new Set();
      received.push({ user, mine });
      sockets.push(await subscriber(url, user, subscriberAddress(s), (record) => {
        if (record.owner_user_id !== user.id) return foreign++;
        mine.add(record.id);
        delays.push(performance.now() - user.sent.get(record.id));
      }));
    }

    if (withHostile) {
      const email = "hostile@example.com";
      const id = /\(([0-9a-f-]{36})\)/.exec(execFileSync(binary, ["users", "add", email, "--data", dataDir], { encoding: "utf8" }))[1];
      stopHostile = await startHostile(url, { id, token: await signIn(url, dataDir, email, agentFrom(hostileAddress(HOSTILE))) });
      await sleep(1000);
    }

    let peak = residentBytes(child.pid);
    const sampler = setInterval(() => (peak = Math.max(peak, residentBytes(child.pid))), 100);
    const began = performance.now();
    const until = began + seconds * 1000;
    let writes = 0;
    await Promise.all(Array.from({ length: WRITERS }, async (_, w) => {
      const agent = agentFrom(writerAddress(w));
      agents.push(agent);
      for (let n = w; performance.now() < until; n += WRITERS) {
        const user = users[n % USERS];
        const id = crypto.randomUUID();
        user.sent.set(id, performance.now());
        await post(url, "/rest/v1/customers?on_conflict=id", {
          id, owner_user_id: user.id, name: `Customer ${n}`, hourly_rate: 85.5, currency: "EUR", is_active: true,
          is_pinned: false, deleted_at: null, created_at: "2025-03-01T09:30:00.000Z", updated_at: "2025-03-01T09:30:00.000Z",
        }, { agent, token: user.token, prefer: "resolution=merge-duplicates,return=minimal" });
        user.written.add(id);
        writes++;
      }
    }));
    const expected = writes * SOCKETS_PER_USER;
    const settle = performance.now() + 10_000;
    while (delays.length < expected && performance.now() < settle) await sleep(20);
    const elapsed = (performance.now() - began) / 1000;
    clearInterval(sampler);
    const hostileStats = stopHostile ? await stopHostile() : { joins: 0 };
    stopHostile = undefined;
    const missing = received.reduce((sum, { user, mine }) => sum + [...user.written].filter((id) => !mine.has(id)).length, 0);
    return {
      writes, notices: delays.length, perSecond: delays.length / elapsed, p50: percentile(delays, 50), p99: percentile(delays, 99),
      peakMb: peak / 2 ** 20, missing, foreign, hostile: hostileStats,
    };
  } finally {
    await stopHostile?.();
    for (const socket of sockets) socket.terminate();
    for (const agent of agents) agent.destroy();
    child.kill("SIGTERM");
    await new Promise((resolve) => child.once("exit", resolve));
    rmSync(dataDir, { recursive: true, force: true });
  }
}
