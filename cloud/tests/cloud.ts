// Starts zentimo-cloud for a test file and drives it with the pages' cloud client.
import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import WebSocket from "ws";

export const publishableKey = "zentimo-local-publishable-key";

export function cloudBinary(): string {
  const binary = process.env.ZENTIMO_CLOUD_BIN;
  if (!binary) throw new Error("ZENTIMO_CLOUD_BIN must name the zentimo-cloud executable");
  return binary;
}

export function newDataDir(): string {
  return mkdtempSync(join(tmpdir(), "zentimo-cloud-test-"));
}

export function cli(dataDir: string, ...args: string[]): string {
  return execFileSync(cloudBinary(), [...args, "--data", dataDir], { encoding: "utf8" });
}

export function addUser(dataDir: string, email: string): string {
  const id = /\(([0-9a-f-]{36})\)/.exec(cli(dataDir, "users", "add", email))?.[1];
  if (!id) throw new Error(`could not add ${email}`);
  return id;
}

export interface CloudServer {
  url: string;
  dataDir: string;
  child: ChildProcess;
  exited: Promise<number | null>;
  stop(): Promise<void>;
}

// Serves on a free loopback port. Codes may be requested back to back unless the caller says otherwise.
export async function startCloud(dataDir = newDataDir(), args: string[] = []): Promise<CloudServer> {
  const child = spawn(
    cloudBinary(),
    ["serve", "--data", dataDir, "--port", "0", "--code-resend-interval", "0", ...args],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  const exited = new Promise<number | null>((resolve) => child.once("exit", (code) => resolve(code)));
  const url = await new Promise<string>((resolve, reject) => {
    let log = "";
    child.stderr!.on("data", (chunk: Buffer) => {
      log += chunk.toString();
      const found = /listening on (http:\/\/[0-9.]+:\d+)/.exec(log);
      if (found) resolve(found[1]);
    });
    child.once("exit", (code) => reject(new Error(`zentimo-cloud exited with ${code}:\n${log}`)));
  });
  return {
    url,
    dataDir,
    child,
    exited,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

export function removeDataDir(dataDir: string): void {
  rmSync(dataDir, { recursive: true, force: true });
}

export interface MailMessage {
  to: string;
  subject: string;
  text: string;
  code: string;
  link?: string;
}

// The newest message in the local mailbox for that address.
export function latestMail(dataDir: string, email: string): MailMessage {
  const folder = join(dataDir, "mailbox");
  const names = readdirSync(folder).filter((name) => name.endsWith(".json")).sort().reverse();
  for (const name of names) {
    const message = JSON.parse(readFileSync(join(folder, name), "utf8")) as MailMessage;
    if (message.to === email) return message;
  }
  throw new Error(`no mail for ${email}`);
}

export function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
}

export interface ClientOptions {
  flowType?: "implicit" | "pkce";
  vsn?: "1.0.0" | "2.0.0"; // realtime framing
}

export function cloudClient(server: CloudServer, options: ClientOptions = {}): SupabaseClient {
  return createClient(server.url, publishableKey, {
    auth: {
      persistSession: true,
      storage: memoryStorage(),
      storageKey: "bw-time-tracker-auth:test",
      autoRefreshToken: false,
      detectSessionInUrl: false,
      flowType: options.flowType ?? "implicit",
    },
    realtime: { transport: WebSocket as never, vsn: options.vsn },
  });
}

// A client signed in with a code read from the mailbox.
export async function signedInClient(server: CloudServer, email: string, options: ClientOptions = {}): Promise<SupabaseClient> {
  const client = cloudClient(server, options);
  const sent = await client.auth.signInWithOtp({ email, options: { shouldCreateUser: false } });
  if (sent.error) throw sent.error;
  const verified = await client.auth.verifyOtp({ email, token: latestMail(server.dataDir, email).code, type: "email" });
  if (verified.error || !verified.data.session) throw verified.error ?? new Error("no session");
  return client;
}

export async function accessToken(client: SupabaseClient): Promise<string> {
  const { data } = await client.auth.getSession();
  if (!data.session) throw new Error("not signed in");
  return data.session.access_token;
}

// A raw request with the publishable key, for what the client library would not send.
export function call(server: CloudServer, path: string, init: RequestInit & { token?: string } = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  headers.set("apikey", publishableKey);
  headers.set("Authorization", `Bearer ${init.token ?? publishableKey}`);
  if (init.body) headers.set("Content-Type", "application/json");
  return fetch(server.url + path, { ...init, headers });
}

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(condition: () => boolean, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error("timed out");
    await sleep(20);
  }
}

export function customerRow(owner: string, id = crypto.randomUUID(), name = "Acme") {
  const now = new Date().toISOString();
  return {
    id,
    owner_user_id: owner,
    name,
    hourly_rate: 85.5,
    currency: "EUR",
    is_active: true,
    is_pinned: false,
    deleted_at: null,
    created_at: now,
    updated_at: now,
  };
}

// A WebSocket on the realtime route, with the frames it received and its close.
export interface RawSocket {
  socket: WebSocket;
  frames: unknown[][];
  closed: Promise<{ code: number; reason: string }>;
}

export async function rawSocket(server: CloudServer, localAddress?: string): Promise<RawSocket> {
  const socket = new WebSocket(`${server.url.replace("http", "ws")}/realtime/v1/websocket?apikey=${publishableKey}&vsn=2.0.0`, {
    localAddress,
  });
  const frames: unknown[][] = [];
  socket.on("message", (data) => frames.push(JSON.parse(data.toString())));
  const closed = new Promise<{ code: number; reason: string }>((resolve) =>
    socket.on("close", (code, reason) => resolve({ code, reason: reason.toString() })),
  );
  await new Promise((resolve, reject) => socket.once("open", resolve).once("error", reject));
  return { socket, frames, closed };
}

export const within = <T>(promise: Promise<T>, ms = 10_000) =>
  Promise.race([promise, sleep(ms).then(() => Promise.reject(new Error("timed out")))]);

// The most the process has held resident since its peak was last reset to the current size.
export const peakResidentBytes = (server: CloudServer) =>
  Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${server.child.pid}/status`, "utf8"))![1]) * 1024;
export const resetPeak = (server: CloudServer) => writeFileSync(`/proc/${server.child.pid}/clear_refs`, "5");
