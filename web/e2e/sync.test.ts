// Synchronisation in Chromium against zentimo-cloud: two devices of one user, offline work,
// a cloud that dies mid-push, and pages closed in the middle of a change.
import { rm } from "node:fs/promises";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { newQueuedOperation, type Customer, type QueuedOperation, type Session, type TimerState } from "../core/records";
import type { DeviceSnapshot } from "./fixtures/sync/main";
import { buildFixturePage } from "./fixturePage";
import { launchBrowser, startPagesCloud, type PagesCloud } from "./harness";
import { signedInDevice } from "./syncDevice";
import { startTcpProxy, type TcpProxy } from "./tcpProxy";

let fixtureDir: string;
let cloud: PagesCloud;
let proxy: TcpProxy;
let browser: Browser;
let accounts = 0;

beforeAll(async () => {
  fixtureDir = await buildFixturePage("sync");
  cloud = await startPagesCloud({ pages: fixtureDir });
  proxy = await startTcpProxy(cloud.url);
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await proxy?.close();
  await cloud?.close();
  await rm(fixtureDir, { recursive: true, force: true });
});

function newAccount(): string {
  const email = `device-${++accounts}@example.com`;
  cloud.addUser(email);
  return email;
}

/** A fresh browser profile signed in as `email`, showing the device page. */
async function openDevice(email: string): Promise<{ context: BrowserContext; page: Page }> {
  const page = await signedInDevice(browser, proxy.url, cloud, email);
  return { context: page.context(), page };
}

const read = (page: Page): Promise<DeviceSnapshot> => page.evaluate(() => window.device!.read());

async function settled(page: Page) {
  await expect.poll(async () => {
    const { queue, syncStatus } = await read(page);
    return `${queue.length} ${syncStatus}`;
  }, { timeout: 20_000 }).toBe("0 synced");
}

it("shows one device's customers and timer on the other within seconds", async () => {
  const email = newAccount();
  const first = await openDevice(email);
  const second = await openDevice(email);

  const customer = await first.page.evaluate(() => window.device!.addCustomer("Acme"));
  await expect.poll(async () => (await read(second.page)).customers.map((c) => c.name), { timeout: 10_000 }).toEqual(["Acme"]);

  await first.page.evaluate((id) => window.device!.start(id), customer.id);
  await expect.poll(async () => (await read(second.page)).timer, { timeout: 10_000 }).toMatchObject({ kind: "running", customerId: customer.id });
  await expect.poll(() => second.page.locator("#timer").textContent(), { timeout: 10_000 }).toContain('"running"');

  await first.context.close();
  await second.context.close();
});

it("keeps working offline and brings every change to the cloud when the network returns", async () => {
  const email = newAccount();
  const device = await openDevice(email);
  await settled(device.page);
  await device.context.setOffline(true);

  const customer = await device.page.evaluate(() => window.device!.addCustomer("Offline Ltd"));
  await device.page.evaluate(() => window.device!.addCustomer("Second"));
  for (const step of ["start", "pause", "resume", "stop"] as const) {
    await device.page.evaluate(([name, id]) => (name === "start" ? window.device!.start(id) : window.device![name]()), [step, customer.id] as const);
  }
  const offline = await read(device.page);
  expect(offline.syncStatus).toBe("offline");
  // The stop's two entries share one instant, so they sort by their random ids.
  expect(offline.queue.map((entry) => entry.recordType).sort()).toEqual(["activeTimerState", "activeTimerState", "activeTimerState", "activeTimerState", "customer", "customer", "session"]);

  await device.context.setOffline(false);
  await settled(device.page);

  // A second device sees exactly what the first one made.
  const other = await openDevice(email);
  await settled(other.page);
  const mine = await read(device.page);
  const theirs = await read(other.page);
  expect(theirs.customers).toEqual(mine.customers);
  expect(theirs.sessions.map((s) => [s.id, s.customerId])).toEqual(mine.sessions.map((s) => [s.id, s.customerId]));
  expect(theirs.sessions).toHaveLength(1);
  expect(theirs.timer).toEqual({ kind: "idle" });
  await device.context.close();
  await other.context.close();
});

it("keeps the queue when the cloud dies during a push, and delivers every entry exactly once after a restart", async () => {
  const email = newAccount();
  const device = await openDevice(email);
  await settled(device.page);
  await device.context.setOffline(true);
  // Enough changes for several requests of the push.
  const made = await device.page.evaluate(async () => {
    const names: string[] = [];
    for (let i = 0; i < 600; i++) names.push((await window.device!.addCustomer(`Customer ${i}`)).id);
    return names;
  });

  // The cloud dies as the push's second request goes out.
  let requests = 0;
  await device.context.route("**/rest/v1/customers*", async (route) => {
    if (route.request().method() === "POST" && ++requests === 2) {
      cloud.child.kill("SIGKILL");
      await cloud.exited;
      proxy.cutAll();
    }
    await route.fallback();
  });
  await device.context.setOffline(false);
  await expect.poll(async () => (await read(device.page)).syncStatus, { timeout: 20_000 }).toBe("offline");
  await device.context.unrouteAll();
  const waiting = (await read(device.page)).queue;
  expect(waiting.length).toBeGreaterThan(0);
  expect(waiting.length).toBeLessThan(made.length);
  expect(waiting[0].lastError).not.toBeNull();

  const restarted = await startPagesCloud({ dataDir: cloud.dataDir, pages: fixtureDir });
  cloud = restarted;
  proxy.retarget(restarted.url);
  await settled(device.page); // the poll retries within seconds

  const other = await openDevice(email);
  await settled(other.page);
  const cloudIds = (await read(other.page)).customers.map((c) => c.id);
  expect(cloudIds.sort()).toEqual([...made].sort());
  expect(new Set(cloudIds).size).toBe(made.length);
  await device.context.close();
  await other.context.close();
});

it("never keeps a change without its queued operation when the page closes in the middle of it", async () => {
  const email = newAccount();
  const { context, page: first } = await openDevice(email);
  await context.route("**/rest/v1/**", (route) => route.abort()); // nothing is pushed, so every entry stays
  let page = first;
  for (const delay of [0, 1, 2, 3, 5, 8, 13, 21, 34]) {
    void page.evaluate((name) => window.device!.addCustomer(name), `Closed after ${delay} ms`).catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, delay));
    await page.close();
    page = await context.newPage();
    await page.goto(`${proxy.url}/`);
    await page.waitForFunction(() => window.device !== undefined);
  }
  const { customers, queue } = await read(page);
  const customerIds = customers.map((c) => c.id).sort();
  expect(queue.filter((entry) => entry.recordType === "customer").map((entry) => entry.recordId).sort()).toEqual(customerIds);
  expect(queue).toHaveLength(customers.length);
  await context.close();
});

it("pushes a run of rows in one request and, when the cloud refuses one of them, blocks exactly at that row", async () => {
  const email = newAccount();
  const { context, page } = await openDevice(email);
  await settled(page);
  const owner = await page.evaluate(() => window.device!.userId);
  const at = (second: number) => `2025-03-01T10:00:${String(second).padStart(2, "0")}.000Z`;
  const entries: QueuedOperation[] = Array.from({ length: 6 }, (_, index) => {
    const customer: Customer = {
      id: crypto.randomUUID(), ownerUserId: owner, name: `Batch ${index}`, hourlyRate: 80, currency: "EUR", isActive: true, isPinned: false, deletedAt: null,
      // The cloud refuses a timestamp it cannot read.
      createdAt: index === 3 ? "the third of March" : at(index), updatedAt: at(index),
    };
    return newQueuedOperation({ id: crypto.randomUUID(), ownerUserId: owner, operation: "create", recordType: "customer", recordId: customer.id, payload: customer, at: at(index) });
  });
  const posts: number[] = [];
  page.on("request", (request) => {
    if (request.method() === "POST" && request.url().includes("/rest/v1/customers")) posts.push([request.postDataJSON()].flat().length);
  });

  await page.evaluate((queued) => window.device!.enqueue(queued), entries);
  await expect.poll(async () => (await read(page)).syncStatus, { timeout: 20_000 }).toBe("error");
  const { queue } = await read(page);
  expect(queue.map((entry) => [entry.id, entry.lastError === null])).toEqual(entries.slice(3).map((entry, index) => [entry.id, index > 0]));
  expect(queue[0].lastError).toContain("invalid input syntax for type timestamp");
  // One request for the run, refused whole; then row by row up to the refused one.
  expect(posts.slice(0, 5)).toEqual([6, 1, 1, 1, 1]);

  const other = await openDevice(email);
  await expect.poll(async () => (await read(other.page)).customers.map((customer) => customer.name).sort(), { timeout: 10_000 }).toEqual(["Batch 0", "Batch 1", "Batch 2"]);
  await context.close();
  await other.context.close();
});

it("keeps a period another device's newer timer ends as one session on both devices and in the cloud", async () => {
  const email = newAccount();
  const b = await openDevice(email);
  const a = await openDevice(email);
  const acme = await b.page.evaluate(() => window.device!.addCustomer("Acme"));
  const globex = await b.page.evaluate(() => window.device!.addCustomer("Globex"));
  await expect.poll(async () => (await read(a.page)).customers.length, { timeout: 10_000 }).toBe(2);
  await settled(a.page);

  // A goes offline idle; B starts Acme; later A starts Globex and comes back.
  await a.context.setOffline(true);
  await b.page.evaluate((id) => window.device!.start(id), acme.id);
  await settled(b.page);
  const bPeriod = (await read(b.page)).timer as Extract<TimerState, { kind: "running" }>;
  await a.page.evaluate((id) => window.device!.start(id), globex.id);
  const aTimer = (await read(a.page)).timer as Extract<TimerState, { kind: "running" }>;
  expect(Date.parse(aTimer.startedAt)).toBeGreaterThan(Date.parse(bPeriod.startedAt));
  await a.context.setOffline(false);

  // B takes A's newer timer at its next poll and keeps the Acme period, ending where A started.
  await expect.poll(async () => (await read(b.page)).timer, { timeout: 15_000 }).toEqual(aTimer);
  await settled(b.page);
  const cloudRows = (table: string) =>
    a.page.evaluate(async (name) => {
      const response = await fetch(`/rest/v1/${name}?select=*&owner_user_id=eq.${window.device!.userId}`, { headers: await window.auth.restHeaders() });
      return (await response.json()) as Record<string, unknown>[];
    }, table);
  const sessions = await cloudRows("sessions");
  expect(sessions.map((row) => [row.id, row.customer_id, Date.parse(String(row.started_at)), Date.parse(String(row.ended_at))])).toEqual([
    [bPeriod.clientCreatedId, acme.id, Date.parse(bPeriod.startedAt), Date.parse(aTimer.startedAt)],
  ]);
  for (const device of [a, b]) {
    await expect.poll(async () => (await read(device.page)).sessions.map((session) => session.id), { timeout: 10_000 }).toEqual([bPeriod.clientCreatedId]);
  }
  expect((await read(a.page)).timer).toEqual(aTimer);

  const [row] = await cloudRows("active_timer_states");
  expect(row).toMatchObject({ state: aTimer });

  // A late write of an older state, or of another state at the same instant written otherwise, is
  // accepted and changes nothing.
  const sameInstant = new Date(Date.parse(String(row.updated_at))).toISOString().replace("Z", "+00:00");
  const older = new Date(Date.parse(aTimer.startedAt) - 1000).toISOString();
  for (const updatedAt of [older, sameInstant]) {
    const status = await a.page.evaluate(async (at) => {
      const response = await fetch("/rest/v1/active_timer_states?on_conflict=owner_user_id", {
        method: "POST",
        headers: { ...(await window.auth.restHeaders()), Prefer: "resolution=merge-duplicates" },
        body: JSON.stringify({ owner_user_id: window.device!.userId, state: { kind: "idle" }, updated_at: at }),
      });
      return response.status;
    }, updatedAt);
    expect(status, updatedAt).toBeLessThan(300);
    expect((await cloudRows("active_timer_states"))[0], updatedAt).toEqual(row);
  }
  await a.context.close();
  await b.context.close();
});

it("brings every row to a new device when the cloud answers at most 50 rows a read", async () => {
  const capped = await startPagesCloud({ pages: fixtureDir, args: ["--max-rows", "50"] });
  try {
    const email = "capped@example.com";
    capped.addUser(email);
    const first = await signedInDevice(browser, capped.url, capped, email);
    const owner = await first.evaluate(() => window.device!.userId);
    const at = (n: number) => new Date(Date.parse("2025-03-01T08:00:00.000Z") + n * 60_000).toISOString();
    const queue = (record: Customer | Session, recordType: "customer" | "session", n: number) =>
      newQueuedOperation({ id: crypto.randomUUID(), ownerUserId: owner, operation: "create", recordType, recordId: record.id, payload: record, at: at(n) } as never);
    const customers: Customer[] = Array.from({ length: 70 }, (_, n) => ({ id: crypto.randomUUID(), ownerUserId: owner, name: `Customer ${n}`, hourlyRate: 80, currency: "EUR", isActive: true, isPinned: false, deletedAt: null, createdAt: at(n), updatedAt: at(n) }));
    const sessions: Session[] = Array.from({ length: 130 }, (_, n) => ({
      id: crypto.randomUUID(), ownerUserId: owner, customerId: customers[n % 70].id, startedAt: at(n), endedAt: at(n + 1), description: `Work ${n}`, source: "manual",
      hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: crypto.randomUUID(), deletedAt: null, createdAt: at(n + 1), updatedAt: at(n + 1),
    }));
    await first.evaluate((entries) => window.device!.enqueue(entries), [...customers.map((c, n) => queue(c, "customer", n)), ...sessions.map((s, n) => queue(s, "session", 100 + n))]);
    await settled(first);

    const second = await signedInDevice(browser, capped.url, capped, email);
    // A pull writes all of its rows at once, and only after the last page has come.
    await expect.poll(async () => (await read(second)).sessions.length, { timeout: 20_000 }).toBeGreaterThan(0);
    const { customers: pulledCustomers, sessions: pulledSessions } = await read(second);
    expect(pulledCustomers.map((customer) => customer.id).sort()).toEqual(customers.map((customer) => customer.id).sort());
    expect(pulledSessions.map((session) => session.id).sort()).toEqual(sessions.map((session) => session.id).sort());
    expect(pulledSessions.find((session) => session.id === sessions[129].id)).toEqual(sessions[129]);
    await first.context().close();
    await second.context().close();
  } finally {
    await capped.close();
  }
});
