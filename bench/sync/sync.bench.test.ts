// Figures are wall-clock times on this machine; each is printed beside its target and, where there
// is one, beside a reference measured in the same run (the bare REST calls the sync makes).
import { rm } from "node:fs/promises";
import { loadavg } from "node:os";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";
import { signedInClient } from "../../cloud/tests/cloud";
import { buildFixturePage } from "../../web/e2e/fixturePage";
import { launchBrowser, startPagesCloud, type PagesCloud } from "../../web/e2e/harness";
import { signedInDevice } from "../../web/e2e/syncDevice";
import { newQueuedOperation, type Customer, type QueuedOperation, type QueuedRecord, type Session } from "../../web/core/records";
import { figure } from "../figures.mjs";

let fixtureDir: string;
let cloud: PagesCloud;
let browser: Browser;
let accounts = 0;

beforeAll(async () => {
  fixtureDir = await buildFixturePage("sync");
  cloud = await startPagesCloud({ pages: fixtureDir });
  browser = await launchBrowser();
  console.log(`load average ${loadavg()[0].toFixed(2)} at start`);
});

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
  await rm(fixtureDir, { recursive: true, force: true });
});

async function device(email: string): Promise<Page> {
  const page = await signedInDevice(browser, cloud.url, cloud, email);
  await page.waitForFunction(async () => (await window.device!.read()).syncStatus === "synced");
  return page;
}

function account(): string {
  const email = `bench-${++accounts}@example.com`;
  cloud.addUser(email);
  return email;
}

const percentile = (sorted: number[], p: number) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
function line(name: string, ms: number, target: number, reference?: number) {
  console.log(
    `${name.padEnd(46)} ${ms.toFixed(0).padStart(7)} ms  target < ${target} ms: ${ms < target ? "met" : "MISSED"}` +
      (reference === undefined ? "" : `  (bare REST calls ${reference.toFixed(0)} ms, ratio ${(ms / reference).toFixed(2)})`),
  );
  figure(name, ms, "ms", { reference, target: `< ${target}` });
}

/**
 * A day's offline work as the app queues it, 1,000 entries: twenty rounds of 15 new customers, then
 * 30 sessions of theirs, five of them ended by the timer (its state, then the session).
 */
function offlineDay(owner: string): QueuedOperation[] {
  const entries: QueuedOperation[] = [];
  const base = Date.parse("2025-03-03T08:00:00.000Z");
  const add = (record: QueuedRecord, recordId: string) => {
    const at = new Date(base + entries.length * 1000).toISOString();
    entries.push(newQueuedOperation({ ...record, id: crypto.randomUUID(), ownerUserId: owner, operation: "create", recordId, at }));
    return at;
  };
  for (let round = 0; round < 20; round++) {
    const customers = Array.from({ length: 15 }, (_, index) => {
      const id = crypto.randomUUID();
      const at = new Date(base + entries.length * 1000).toISOString();
      const customer: Customer = { id, ownerUserId: owner, name: `Customer ${round}-${index}`, hourlyRate: 80, currency: "EUR", isActive: true, isPinned: false, deletedAt: null, createdAt: at, updatedAt: at };
      add({ recordType: "customer", payload: customer }, id);
      return customer;
    });
    for (let index = 0; index < 30; index++) {
      const customer = customers[index % customers.length];
      const id = crypto.randomUUID();
      const startedAt = new Date(base + entries.length * 1000 - 1_800_000).toISOString();
      const endedAt = new Date(base + entries.length * 1000).toISOString();
      const byTimer = index % 6 === 5;
      if (byTimer) add({ recordType: "activeTimerState", payload: { ownerUserId: owner, state: { kind: "idle" }, updatedAt: endedAt } }, owner);
      const session: Session = { id, ownerUserId: owner, customerId: customer.id, startedAt, endedAt, description: "work", source: byTimer ? "timer" : "manual", hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: id, createdAt: endedAt, updatedAt: endedAt, deletedAt: null };
      add({ recordType: "session", payload: session }, id);
    }
  }
  if (entries.length !== 1000) throw new Error(`the day queued ${entries.length} entries`);
  return entries;
}

/** A fresh device with the day's work queued while it was offline; it stays offline until the push is timed. */
async function offlineDevice(refusedAt?: number): Promise<{ page: Page; entries: QueuedOperation[] }> {
  const page = await device(account());
  const owner = await page.evaluate(() => window.device!.userId);
  const entries = offlineDay(owner);
  // The cloud refuses a change dated at a time it cannot read.
  if (refusedAt !== undefined) entries[refusedAt] = { ...entries[refusedAt], payload: { ...entries[refusedAt].payload, updatedAt: "not a time" } } as QueuedOperation;
  await page.context().setOffline(true);
  await page.evaluate((queued) => window.device!.enqueue(queued), entries);
  return { page, entries };
}

/** Brings the device online and waits until the sync has emptied the queue or stopped at a refused entry. */
async function pushAll(page: Page): Promise<number> {
  const started = performance.now();
  await page.context().setOffline(false);
  await page.evaluate(async () => {
    for (;;) {
      // The status is cheap to look at; the store is read only once a run has ended.
      const status = document.getElementById("status")?.textContent;
      if (status === "synced" || status === "error") {
        const { queue } = await window.device!.read();
        if (queue.length === 0 || queue[0].lastError !== null) return;
      }
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  });
  return performance.now() - started;
}

it("pushes 1,000 queued operations", async () => {
  // The reference: the same day's queue pushed one row per request, as the push did before batches,
  // by a device whose sync controller has stopped.
  const single = await offlineDevice();
  await single.page.evaluate(() => window.dispatchEvent(new Event("bw-auth-signing-out")));
  await single.page.context().setOffline(false);
  const reference = await single.page.evaluate(async () => {
    const started = performance.now();
    const pushed = await window.device!.pushOneByOne();
    return { ms: performance.now() - started, pushed };
  });
  if (reference.pushed !== 1000) throw new Error(`the reference pushed ${reference.pushed} entries`);
  await single.page.context().close();

  const { page } = await offlineDevice();
  const pushed = await pushAll(page);
  const sessions = await page.evaluate(async () => (await window.device!.read()).sessions.length);
  if (sessions !== 600) throw new Error(`the push left ${sessions} sessions in the store`);
  line("push 1,000 queued operations (and pull)", pushed, 2000);
  console.log(`${"  against one row per request".padEnd(46)} ${reference.ms.toFixed(0).padStart(7)} ms  ratio ${(pushed / reference.ms).toFixed(2)}, target <= 0.2`);
  figure("push in batches against one row per request", pushed, "ms", { reference: reference.ms, target: "ratio <= 0.2" });
  await page.context().close();

  const refused = await offlineDevice(500);
  await pushAll(refused.page);
  const left = await refused.page.evaluate(async () => (await window.device!.read()).queue);
  const blockedAt = refused.entries.findIndex((entry) => entry.id === left[0]?.id);
  const before = new Set(refused.entries.slice(0, 500).map((entry) => entry.id));
  if (blockedAt !== 500 || left.some((entry) => before.has(entry.id))) throw new Error(`the refused entry blocked at ${blockedAt} (${left[0]?.lastError}), ${left.filter((entry) => before.has(entry.id)).length} earlier entries left`);
  console.log(`${"  refused entry at 500: blocked at".padEnd(46)} ${blockedAt}`);
  figure("push with a refused entry at 500: blocked at", blockedAt, "entry");
  await refused.page.context().close();
});

it("brings a timer change to a second device", async () => {
  const email = account();
  const first = await device(email);
  const second = await device(email);
  const customer = await first.evaluate(() => window.device!.addCustomer("Acme"));
  await second.waitForFunction(async () => (await window.device!.read()).customers.length === 1);
  const delays: number[] = [];
  for (let i = 0; i < 20; i++) {
    const kind = i % 2 === 0 ? "running" : "paused";
    const started = Date.now();
    await first.evaluate(([step, id]) => (step === "running" ? (window.device!.resume(), window.device!.start(id)) : window.device!.pause()), [kind, customer.id] as const);
    await second.waitForFunction((expected) => document.getElementById("timer")?.textContent?.includes(`"${expected}"`), kind, { polling: "raf" });
    delays.push(Date.now() - started);
  }
  delays.sort((a, b) => a - b);
  line("timer change on a second device, p50", percentile(delays, 50), 500);
  console.log(`${"  p95 / max".padEnd(46)} ${percentile(delays, 95)} / ${delays.at(-1)} ms`);
});

/** Sessions of one account stored in the cloud, and a digest of what a device must end up holding. */
async function cloudHistory(count: number): Promise<{ email: string; digest: string }> {
  const email = account();
  const client = await signedInClient(cloud, email);
  const owner = (await client.auth.getUser()).data.user!.id;
  const customerId = crypto.randomUUID();
  const stamp = "2025-03-01T09:00:00.000Z";
  await client.from("customers").upsert({ id: customerId, owner_user_id: owner, name: "Acme", hourly_rate: 80, currency: "EUR", is_active: true, is_pinned: false, created_at: stamp, updated_at: stamp });
  const lines: string[] = [];
  for (let batch = 0; batch < count / 1000; batch++) {
    const rows = Array.from({ length: 1000 }, (_, i) => {
      const start = new Date(Date.parse(stamp) + (batch * 1000 + i) * 3_600_000).toISOString();
      return { id: crypto.randomUUID(), owner_user_id: owner, customer_id: customerId, started_at: start, ended_at: new Date(Date.parse(start) + 1_800_000).toISOString(), description: `work ${batch * 1000 + i}`, source: "manual", hourly_rate_snapshot: 80, currency_snapshot: "EUR", client_created_id: crypto.randomUUID(), created_at: start, updated_at: start };
    });
    const { error } = await client.from("sessions").upsert(rows);
    if (error) throw new Error(error.message);
    for (const row of rows) lines.push(`${row.id} ${row.started_at} ${row.ended_at} ${row.description}`);
  }
  return { email, digest: lines.sort().join("\n") };
}

/** A new device of the account, once its first pull and the pull that follows the realtime join are over. */
async function firstPull(email: string): Promise<Page> {
  const page = await device(email);
  // The page notes the first run's time once that run has finished (the rows are stored a moment before).
  await page.waitForFunction(() => window.firstSyncMs !== undefined, undefined, { timeout: 300_000 });
  // The realtime channel's first join pulls again (changes made before it was live sent no
  // notice); the figures below are taken once that run is over, with the page quiet.
  await page.waitForFunction(() => (window.syncRuns ?? 0) >= 2, undefined, { timeout: 300_000 });
  return page;
}

/**
 * The bare REST read of the sessions in the pages of 1,000 the pull reads (the cloud's cap): the
 * whole read, and the part of it that read the first 5,000.
 */
function bareRead(page: Page, count: number): Promise<{ ms: number; first5000Ms: number }> {
  return page.evaluate(async (count) => {
    const headers = await window.auth.restHeaders();
    const started = performance.now();
    let first5000Ms = 0;
    let rows = 0;
    for (let offset = 0; offset < count; offset += 1000) {
      const answer = await fetch(`/rest/v1/sessions?select=*&owner_user_id=eq.${window.device!.userId}&order=id.asc&offset=${offset}&limit=1000`, { headers });
      rows += ((await answer.json()) as unknown[]).length;
      if (rows === 5000) first5000Ms = performance.now() - started;
    }
    if (rows !== count) throw new Error(`reference read ${rows} rows`);
    return { ms: performance.now() - started, first5000Ms };
  }, count);
}

it("pulls 5,000 sessions into the store", async () => {
  const { email } = await cloudHistory(5000);
  const page = await firstPull(email);
  const bare = (await bareRead(page, 5000)).ms;
  const times = await page.evaluate(async () => ({ first: window.firstSyncMs!, later: await window.device!.timeFullRun(), sessions: (await window.device!.read()).sessions.length }));
  if (times.sessions !== 5000) throw new Error(`pulled ${times.sessions} sessions`);
  line("first full pull of 5,000 sessions, empty store", times.first, 600, bare);
  line("later full pull, nothing changed", times.later, 200, bare);
  await page.context().close();
});

it("pulls 50,000 sessions past the cloud's cap of 1,000 rows a read", async () => {
  const { email, digest } = await cloudHistory(50_000);
  const page = await firstPull(email);
  const { ms: bare, first5000Ms } = await bareRead(page, 50_000);
  // A page far along costs the cloud a little more than the first (an offset walks the index entries
  // it skips), but never a read of the rows before it: ten times the rows, about ten times the time.
  console.log(`${"REST read of 50,000 sessions, pages of 1,000".padEnd(46)} ${bare.toFixed(0).padStart(7)} ms  against 10 × its first 5,000: ratio ${(bare / (10 * first5000Ms)).toFixed(2)}, target <= 2`);
  figure("REST read of 50,000 sessions, pages of 1,000", bare, "ms", { reference: 10 * first5000Ms, target: "ratio <= 2" });
  const first = await page.evaluate(() => window.firstSyncMs!);
  // Every session arrived once, as the cloud holds it.
  const stored = await page.evaluate(async () =>
    (await window.device!.read()).sessions.map((session) => `${session.id} ${session.startedAt} ${session.endedAt} ${session.description}`).sort().join("\n"),
  );
  if (stored !== digest) throw new Error(`the store holds ${stored.split("\n").length} sessions, not the cloud's 50,000 as they are`);
  // No time target: what counts here is that the pages past the cap all arrive.
  console.log(`${"first full pull of 50,000 sessions, empty store".padEnd(46)} ${first.toFixed(0).padStart(7)} ms  all 50,000 stored as the cloud holds them  (bare REST calls ${bare.toFixed(0)} ms, ratio ${(first / bare).toFixed(2)})`);
  figure("first full pull of 50,000 sessions, empty store", first, "ms", { reference: bare });
  await page.context().close();
});
