// Drives one zentimo-cloud release build on loopback and prints its figures.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";
import { figure } from "../figures.mjs";
import { realtimeLoad, startCloud } from "./load.mjs";

const binary = process.argv[2];
const key = "zentimo-local-publishable-key";
const dataDir = mkdtempSync(join(tmpdir(), "zentimo-cloud-bench-"));
const seconds = Number(process.env.BENCH_SECONDS ?? 8);
const connections = Number(process.env.BENCH_CONNECTIONS ?? 16);

function addUser(email) {
  return /\(([0-9a-f-]{36})\)/.exec(execFileSync(binary, ["users", "add", email, "--data", dataDir], { encoding: "utf8" }))[1];
}

async function call(url, path, { token = key, body, prefer } = {}) {
  const headers = { apikey: key, Authorization: `Bearer ${token}` };
  if (body) headers["Content-Type"] = "application/json";
  if (prefer) headers.Prefer = prefer;
  const response = await fetch(url + path, { method: body ? "POST" : "GET", headers, body: body && JSON.stringify(body) });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  const text = await response.text();
  return text ? JSON.parse(text) : null;
}

async function signIn(url, email) {
  await call(url, "/auth/v1/otp", { body: { email, create_user: false } });
  const folder = join(dataDir, "mailbox");
  const newest = readdirSync(folder).sort().reverse().map((name) => JSON.parse(readFileSync(join(folder, name), "utf8")));
  const code = newest.find((message) => message.to === email).code;
  return (await call(url, "/auth/v1/verify", { body: { email, token: code, type: "email" } })).access_token;
}

function customer(owner, index) {
  return {
    id: crypto.randomUUID(), owner_user_id: owner, name: `Customer ${index}`, hourly_rate: 85.5, currency: "EUR",
    is_active: true, is_pinned: index < 3, deleted_at: null,
    created_at: "2025-03-01T09:30:00.000Z", updated_at: "2025-03-01T09:30:00.000Z",
  };
}

function wrk(url, env) {
  const output = execFileSync(
    "wrk",
    ["-t1", `-c${connections}`, `-d${seconds}s`, "-s", "bench/cloud/rest.lua", url],
    { encoding: "utf8", env: { ...process.env, BENCH_KEY: key, ...env } },
  );
  const result = /RESULT requests=(\d+) errors=(\d+) seconds=([\d.]+) p50=([\d.]+) p99=([\d.]+)/.exec(output);
  if (!result) throw new Error(output);
  const [, requests, errors, elapsed, p50, p99] = result.map(Number);
  return { perSecond: requests / elapsed, errors, p50, p99 };
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// Subscribes one socket to the owner's channel and resolves each notice through `onNotice`.
async function subscriber(url, owner, token, onNotice) {
  const socket = new WebSocket(`${url.replace("http", "ws")}/realtime/v1/websocket?apikey=${key}&vsn=2.0.0`);
  await new Promise((resolve, reject) => socket.once("open", resolve).once("error", reject));
  const joined = new Promise((resolve) => {
    socket.on("message", (data) => {
      const [, , , event, payload] = JSON.parse(data.toString());
      if (event === "phx_reply") resolve();
      if (event === "postgres_changes") onNotice(payload.data.record);
    });
  });
  const postgres_changes = ["customers", "sessions", "active_timer_states"].map((table) => ({
    event: "*", schema: "public", table, filter: `owner_user_id=eq.${owner}`,
  }));
  socket.send(JSON.stringify(["1", "1", `realtime:owner-sync:${owner}`, "phx_join",
    { config: { postgres_changes, private: false }, access_token: token }]));
  await joined;
  return socket;
}

const line = (name, value) => console.log(`${name.padEnd(44)} ${value}`);
const { child, url } = await startCloud(binary, dataDir);
try {
  const owner = addUser("bench@example.com");
  const token = await signIn(url, "bench@example.com");
  for (let i = 0; i < 20; i++)
    await call(url, "/rest/v1/customers?on_conflict=id", { token, body: customer(owner, i), prefer: "resolution=merge-duplicates" });
  // The timer row keeps the newest state: every write below is a millisecond later than the last.
  const firstWrite = Date.now();
  await call(url, "/rest/v1/active_timer_states?on_conflict=owner_user_id", {
    token, prefer: "resolution=merge-duplicates",
    body: { owner_user_id: owner, state: { kind: "idle" }, updated_at: new Date(firstWrite).toISOString() },
  });

  console.log(`zentimo-cloud on loopback, wrk with 1 thread and ${connections} keep-alive connections, ${seconds} s each`);
  const format = (r) => `${r.perSecond.toFixed(0).padStart(6)}/s  p50 ${r.p50.toFixed(2)} ms  p99 ${r.p99.toFixed(2)} ms  errors ${r.errors}`;
  const rate = (name, target, env) => {
    const result = wrk(url, { BENCH_OWNER: owner, BENCH_TOKEN: token, ...env });
    line(`${name.padEnd(30)} target ${target}/s`, format(result));
    figure(`REST ${name}`, result.perSecond, "req/s", { target: `>= ${target}` });
  };
  rate("read of the timer state (1 row)", 5000, { BENCH_MODE: "read", BENCH_TABLE: "active_timer_states" });
  rate("read of customers (20 rows)", 5000, { BENCH_MODE: "read", BENCH_TABLE: "customers" });
  rate("upsert of new customer rows", 2000, { BENCH_MODE: "upsert" });

  // Change notices: the writer's other device and four more subscribers of the same user listen.
  const arrivals = new Map();
  const sockets = [];
  for (let i = 0; i < 5; i++) {
    const listener = i === 0 ? (record) => arrivals.set(record.state.n, performance.now()) : () => {};
    sockets.push(await subscriber(url, owner, token, listener));
  }
  // The notice is sent before the answer, so it is timed from the request.
  const afterSend = [];
  for (let n = 0; n < 1000; n++) {
    const sent = performance.now();
    await call(url, "/rest/v1/active_timer_states?on_conflict=owner_user_id", {
      token, prefer: "resolution=merge-duplicates,return=minimal",
      body: { owner_user_id: owner, state: { kind: "idle", n }, updated_at: new Date(firstWrite + 1 + n).toISOString() },
    });
    while (!arrivals.has(n)) await new Promise((resolve) => setImmediate(resolve));
    afterSend.push(arrivals.get(n) - sent);
  }
  for (const socket of sockets) socket.close();
  line("change notice from the upsert request target p99 50 ms",
    `p50 ${percentile(afterSend, 50).toFixed(2)} ms  p99 ${percentile(afterSend, 99).toFixed(2)} ms  (1000 upserts, 5 subscribers)`);
  figure("change notice from the upsert request, p99", percentile(afterSend, 99), "ms", { target: "< 50" });
} finally {
  child.kill("SIGTERM");
  await new Promise((resolve) => child.once("exit", resolve));
  rmSync(dataDir, { recursive: true, force: true });
}

// Realtime under load, then the same beside hostile clients, in interleaved pairs so a change in the
// machine's load weighs on both sides; the pair with the median ratio gives the figures.
const rounds = Number(process.env.BENCH_ROUNDS ?? 3);
console.log(`realtime load: 200 subscribers of 50 users, 8 writers, ${seconds} s; delay from the upsert request to the notice`);
const figures = (r) =>
  `${r.perSecond.toFixed(0).padStart(6)} notices/s  p50 ${r.p50.toFixed(1)} ms  p99 ${r.p99.toFixed(1)} ms  ` +
  `server peak ${r.peakMb.toFixed(0)} MB  server CPU ${r.serverCpu.toFixed(1)} s  missing ${r.missing}  foreign ${r.foreign}`;
const pairs = [];
for (let round = 1; round <= rounds; round++) {
  const clean = await realtimeLoad(binary, { seconds, withHostile: false });
  const attacked = await realtimeLoad(binary, { seconds, withHostile: true });
  const ratio = attacked.perSecond / clean.perSecond;
  pairs.push({ clean, attacked, ratio });
  line(`round ${round} clean`, figures(clean));
  line(`round ${round} beside 50 hostile clients`, figures(attacked));
  line("  ratio to clean", `notices/s ${ratio.toFixed(2)}  p99 ${(attacked.p99 / clean.p99).toFixed(2)}  ` +
    `server peak ${(attacked.peakMb / clean.peakMb).toFixed(2)}  server CPU per notice ` +
    `${(attacked.serverCpu / attacked.notices / (clean.serverCpu / clean.notices)).toFixed(2)}  (load average ${loadavg()[0].toFixed(1)})`);
  const { connections, joins, megabytesPerSecond, rows } = attacked.hostile;
  line("  hostile clients", `${connections} connections, ${joins} joins, ${rows} large rows, ${megabytesPerSecond.toFixed(1)} MB/s sent`);
}
const { clean, attacked } = pairs.sort((a, b) => a.ratio - b.ratio)[Math.floor(pairs.length / 2)];
const peakMb = Math.max(...pairs.map((pair) => pair.attacked.peakMb));
figure("realtime notices, 200 subscribers", clean.perSecond, "notices/s");
figure("realtime notices beside 50 hostile sockets", attacked.perSecond, "notices/s", { reference: clean.perSecond, target: "ratio >= 0.7" });
figure("server peak memory beside 50 hostile sockets", peakMb, "MB", { reference: clean.peakMb, target: "< 64" });
