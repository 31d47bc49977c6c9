// Realtime load on one zentimo-cloud: 200 subscribers (50 users, four sockets each) while writers
// upsert rows for all users; optionally beside 50 hostile clients (hostile.mjs, a process of their
// own).
// Every client has its own loopback address (127.0.0.x), as distinct hosts would, and the server
// counts loopback addresses apart, so the limits per address apply to each alone.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { Agent, request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import WebSocket from "ws";

export const key = "zentimo-local-publishable-key";
const USERS = 50;
const SOCKETS_PER_USER = 4;
const WRITERS = 8;
export const HOSTILE = 50;

const subscriberAddress = (n) => `127.0.0.${2 + n}`; // 200 of them
const writerAddress = (n) => `127.0.2.${1 + n}`;
const userAddress = (n) => `127.0.3.${1 + n}`;
export const hostileAddress = (n) => `127.0.1.${1 + n}`;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
export function post(url, path, body, { agent, token = key, prefer } = {}) {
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

export const agentFrom = (localAddress) => new Agent({ keepAlive: true, localAddress });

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

export function socketUrl(url) {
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

// Answers once every hostile client is connected, with the function that stops them and answers
// their counts. They run in a process of their own at the lowest priority: an attacker's clients
// spend an attacker's CPU, and on one machine the good clients and the server must not pay for them.
async function startHostile(url, hostileUser) {
  const file = fileURLToPath(new URL("./hostile.mjs", import.meta.url));
  const child = spawn("nice", ["-n", "19", process.execPath, file, url, JSON.stringify(hostileUser)], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const line = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`the hostile clients' process ended with ${await exited}`);
    return value;
  };
  const stop = async () => {
    child.stdin.end();
    const counts = JSON.parse(await line());
    await exited;
    return counts;
  };
  try {
    if ((await line()) !== "ready") throw new Error("the hostile clients' process did not start");
  } catch (error) {
    child.kill();
    throw error;
  }
  return stop;
}

function residentBytes(pid) {
  return Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024;
}

// CPU seconds the process has used so far, user and system.
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime, stime in clock ticks of 1/100 s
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
      const agent = agentFrom(hostileAddress(HOSTILE));
      agents.push(agent);
      stopHostile = await startHostile(url, { id, token: await signIn(url, dataDir, email, agent) });
      await sleep(1000);
    }

    let peak = residentBytes(child.pid);
    const sampler = setInterval(() => (peak = Math.max(peak, residentBytes(child.pid))), 100);
    const began = performance.now();
    const cpuBefore = cpuSeconds(child.pid);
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
    const serverCpu = cpuSeconds(child.pid) - cpuBefore;
    clearInterval(sampler);
    const hostileStats = stopHostile ? await stopHostile() : null;
    stopHostile = undefined;
    const missing = received.reduce((sum, { user, mine }) => sum + [...user.written].filter((id) => !mine.has(id)).length, 0);
    return {
      writes, notices: delays.length, perSecond: delays.length / elapsed, p50: percentile(delays, 50), p99: percentile(delays, 99),
      peakMb: peak / 2 ** 20, serverCpu, missing, foreign, hostile: hostileStats,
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
