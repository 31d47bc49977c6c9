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

it("pushes 1,000 queued operations", async () => {
  const page = await device(account());
  await page.context().route("**/rest/v1/**", (route) => route.abort());
  await page.evaluate(async () => {
    for (let i = 0; i < 1000; i++) await window.device!.addCustomer(`Customer ${i}`);
  });
  await page.context().unrouteAll();
  // The bare reference: the same number of single-row upserts from the page, one after the other.
  const reference = await page.evaluate(async () => {
    const headers = { ...(await window.auth.restHeaders()), Prefer: "resolution=merge-duplicates" };
    const { customers } = await window.device!.read();
    const started = performance.now();
    for (const customer of customers) {
      const row = { id: customer.id, owner_user_id: customer.ownerUserId, name: customer.name, hourly_rate: 80, currency: "EUR", is_active: true, is_pinned: false, deleted_at: null, created_at: customer.createdAt, updated_at: customer.updatedAt };
      const answer = await fetch("/rest/v1/customers?on_conflict=id", { method: "POST", headers, body: JSON.stringify(row) });
      if (!answer.ok) throw new Error(`reference upsert answered ${answer.status}`);
    }
    return performance.now() - started;
  });
  const pushed = await page.evaluate(async () => {
    const started = performance.now();
    // A poll may be running already: then this run is queued behind it.
    while ((await window.device!.read()).queue.length > 0) {
      await window.device!.syncNow();
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    return performance.now() - started;
  });
  line("push 1,000 queued operations (and pull)", pushed, 5000, reference);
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

it("pulls 5,000 sessions into the store", async () => {
  const email = account();
  const client = await signedInClient(cloud, email);
  const owner = (await client.auth.getUser()).data.user!.id;
  const customerId = crypto.randomUUID();
  const stamp = "2025-03-01T09:00:00.000Z";
  await client.from("customers").upsert({ id: customerId, owner_user_id: owner, name: "Acme", hourly_rate: 80, currency: "EUR", is_active: true, is_pinned: false, created_at: stamp, updated_at: stamp });
  for (let batch = 0; batch < 5; batch++) {
    const rows = Array.from({ length: 1000 }, (_, i) => {
      const start = new Date(Date.parse(stamp) + (batch * 1000 + i) * 3_600_000).toISOString();
      return { id: crypto.randomUUID(), owner_user_id: owner, customer_id: customerId, started_at: start, ended_at: new Date(Date.parse(start) + 1_800_000).toISOString(), description: "work", source: "manual", hourly_rate_snapshot: 80, currency_snapshot: "EUR", client_created_id: crypto.randomUUID(), created_at: start, updated_at: start };
    });
    const { error } = await client.from("sessions").upsert(rows);
    if (error) throw new Error(error.message);
  }
  const page = await device(email);
  // The page notes the first run's time once that run has finished (the rows are stored a moment before).
  await page.waitForFunction(() => window.firstSyncMs !== undefined, undefined, { timeout: 60_000 });
  const times = await page.evaluate(async () => {
    const headers = await window.auth.restHeaders();
    const reference = performance.now();
    const answer = await fetch(`/rest/v1/sessions?select=*&owner_user_id=eq.${window.device!.userId}`, { headers });
    const rows = (await answer.json()) as unknown[];
    if (rows.length !== 5000) throw new Error(`reference read ${rows.length} rows`);
    const bare = performance.now() - reference;
    return { first: window.firstSyncMs!, later: await window.device!.timeFullRun(), bare, sessions: (await window.device!.read()).sessions.length };
  });
  if (times.sessions !== 5000) throw new Error(`pulled ${times.sessions} sessions`);
  line("first full pull of 5,000 sessions, empty store", times.first, 1000, times.bare);
  line("later full pull, nothing changed", times.later, 1000, times.bare);
});
