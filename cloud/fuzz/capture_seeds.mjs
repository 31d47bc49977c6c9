// Records what the pages' cloud client sends to a running zentimo-cloud, as fuzz seeds: realtime
// frames (one file per socket, a frame per line), REST query strings and request bodies (the first
// byte picks the route, as request_body_fuzz reads it).
//   node cloud/fuzz/capture_seeds.mjs build/cloud/zentimo-cloud
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";

const binary = process.argv[2];
const seeds = join(dirname(fileURLToPath(import.meta.url)), "seeds");
const key = "zentimo-local-publishable-key";
const dataDir = mkdtempSync(join(tmpdir(), "zentimo-seeds-"));
// The routes in request_body_fuzz's order.
const bodyRoutes = [
  "/rest/v1/customers", "/rest/v1/sessions", "/rest/v1/active_timer_states", "/rest/v1/customers?columns",
  "/auth/v1/otp", "/auth/v1/verify", "/auth/v1/token?grant_type=refresh_token", "/auth/v1/token?grant_type=pkce",
];

function save(target, content) {
  const folder = join(seeds, target);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, createHash("sha1").update(content).digest("hex").slice(0, 16)), content);
}

const recordingFetch = async (input, init = {}) => {
  const url = new URL(typeof input === "string" ? input : input.url);
  if (url.pathname.startsWith("/rest/v1/") && url.search) save("rest_query_fuzz", url.search.slice(1));
  if (init.body && init.method === "POST") {
    const path = url.pathname + (url.pathname === "/auth/v1/token" ? url.search : url.searchParams.has("columns") ? "?columns" : "");
    const route = bodyRoutes.indexOf(path);
    if (route >= 0) save("request_body_fuzz", Buffer.concat([Buffer.from([route]), Buffer.from(init.body)]));
  }
  return fetch(input, init);
};

const sockets = [];
class RecordingSocket extends WebSocket {
  constructor(...args) {
    super(...args);
    this.sent = [];
    sockets.push(this);
  }
  send(data, ...rest) {
    this.sent.push(String(data));
    super.send(data, ...rest);
  }
}

const child = spawn(binary, ["serve", "--data", dataDir, "--port", "0", "--code-resend-interval", "0"], { stdio: ["ignore", "ignore", "pipe"] });
const url = await new Promise((resolve) => {
  let log = "";
  child.stderr.on("data", (chunk) => {
    log += chunk;
    const found = /listening on (http:\/\/[0-9.]+:\d+)/.exec(log);
    if (found) resolve(found[1]);
  });
});
const latestCode = () =>
  readdirSync(join(dataDir, "mailbox")).sort().map((name) => JSON.parse(readFileSync(join(dataDir, "mailbox", name), "utf8"))).at(-1);

try {
  const owner = /\(([0-9a-f-]{36})\)/.exec(execFileSync(binary, ["users", "add", "ada@example.com", "--data", dataDir], { encoding: "utf8" }))[1];
  const storage = new Map();
  for (const [flowType, vsn] of [["implicit", "2.0.0"], ["pkce", "1.0.0"]]) {
    const client = createClient(url, key, {
      auth: { storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, v), removeItem: (k) => storage.delete(k) },
        storageKey: `seeds-${flowType}`, autoRefreshToken: false, detectSessionInUrl: false, flowType },
      global: { fetch: recordingFetch },
      realtime: { transport: RecordingSocket, vsn },
    });
    await client.auth.signInWithOtp({ email: "ada@example.com", options: { shouldCreateUser: false } });
    const mail = latestCode();
    if (flowType === "pkce") await client.auth.exchangeCodeForSession(new URL(mail.link).searchParams.get("code"));
    else await client.auth.verifyOtp({ email: "ada@example.com", token: mail.code, type: "email" });

    const now = new Date().toISOString();
    const customer = { id: crypto.randomUUID(), owner_user_id: owner, name: "Acme", hourly_rate: 85.5, currency: "EUR",
      is_active: true, is_pinned: false, deleted_at: null, created_at: now, updated_at: now };
    const session = { id: crypto.randomUUID(), owner_user_id: owner, customer_id: customer.id, started_at: now, ended_at: null,
      description: "Design review", source: "timer", hourly_rate_snapshot: 85.5, currency_snapshot: "EUR",
      client_created_id: crypto.randomUUID(), deleted_at: null, created_at: now, updated_at: now };
    const timer = { owner_user_id: owner, updated_at: now, state: { kind: "running", customerId: customer.id, startedAt: now,
      description: "", hourlyRateSnapshot: 85.5, currencySnapshot: "EUR", clientCreatedId: session.client_created_id } };
    await client.from("customers").upsert(customer, { onConflict: "id" });
    await client.from("customers").upsert([customer, { ...customer, id: crypto.randomUUID() }], { onConflict: "id" }).select();
    await client.from("sessions").upsert(session, { onConflict: "id" });
    await client.from("active_timer_states").upsert(timer, { onConflict: "owner_user_id" });
    for (const table of ["customers", "sessions", "active_timer_states"]) await client.from(table).select("*").eq("owner_user_id", owner);

    let channel = client.channel(`owner-sync:${owner}`);
    for (const table of ["customers", "sessions", "active_timer_states"])
      channel = channel.on("postgres_changes", { event: "*", schema: "public", table, filter: `owner_user_id=eq.${owner}` }, () => {});
    await new Promise((resolve) => channel.subscribe((status) => status === "SUBSCRIBED" && resolve()));
    await client.auth.refreshSession();
    client.realtime.setAuth();
    await new Promise((resolve) => setTimeout(resolve, 300));
    client.realtime.sendHeartbeat?.();
    await client.removeChannel(channel);
    await client.auth.signOut({ scope: "local" });
  }
  for (const socket of sockets) if (socket.sent.length) save("realtime_frame_fuzz", socket.sent.join("\n"));
  for (const socket of sockets) for (const frame of socket.sent) save("realtime_frame_fuzz", frame);
} finally {
  child.kill("SIGTERM");
  rmSync(dataDir, { recursive: true, force: true });
}
