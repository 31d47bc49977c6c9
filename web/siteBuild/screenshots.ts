// Photographs for the public pages, taken from the running screens: zentimo-cloud serves the built
// pages, a demo account is seeded through the cloud's own interface, and Chromium signs in as a
// user would. Run by scripts/screenshots, which builds what this needs first.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { memoryStorage, publishableKey } from "../../cloud/tests/cloud.ts";
import { createCloudClient, type CloudClient } from "../core/auth/cloudClient.ts";
import { newQueuedOperation, type Customer, type QueuedRecord, type Session, type TimerState } from "../core/records.ts";
import { cloudBackend } from "../core/sync/cloudBackend.ts";
import type { SyncBackend } from "../core/sync/syncController.ts";
import { buildRow, TABLE_OF } from "../core/sync/rows.ts";
import { launchBrowser, startPagesCloud, type PagesCloud } from "../e2e/harness.ts";
import { SCREENSHOTS, type ScreenshotName } from "./layout.ts";
import { siteSettings } from "./plugin.ts";
import { sitePages } from "./site.ts";

const DEMO_EMAIL = "demo@zentimo.example";
const HOUR = 3_600_000;

/** Customers of the demo account: name, hourly rate, currency, pinned. */
const DEMO_CUSTOMERS: [string, number, string, boolean][] = [
  ["Harbour & Finch Architects", 95, "EUR", true],
  ["Meadow Street Clinic", 80, "EUR", true],
  ["Okafor Legal", 120, "GBP", true],
  ["Lumen Bakery", 60, "USD", false],
];

/** Sessions of the demo account: customer index, day relative to the demo day, start hour, hours, description. */
const DEMO_SESSIONS: [number, number, number, number, string][] = [
  [0, 0, 9, 1.5, "Site plan revisions"],
  [2, 0, 11, 1.25, "Lease agreement review"],
  [3, 0, 13, 0.75, "Price list update"],
  [1, -1, 9, 2.25, "Booking page copy"],
  [3, -1, 14, 1, "Menu board layout"],
  [0, -2, 13, 3, "Client workshop"],
  [2, -2, 10, 1.75, "Contract review"],
  [1, -6, 9, 2.5, "Patient form redesign"],
  [0, -7, 10, 2, "Facade study"],
];

/**
 * The instant the screens are photographed at, so every run shows the same week and time: the
 * last Wednesday before today, 15:24:10 local time. In the past, so sign-in tokens stay valid.
 */
function demoDay(today = new Date()): Date {
  const daysBack = (today.getDay() - 3 + 7) % 7 || 7;
  return new Date(today.getFullYear(), today.getMonth(), today.getDate() - daysBack, 15, 24, 10);
}

/** The demo account's customers, sessions and a running timer, written to the cloud as the sync would. */
async function seedDemoAccount(cloud: PagesCloud, ownerUserId: string, day: Date): Promise<string> {
  const client = await signedInCloudClient(cloud);
  try {
    return await seedRecords(cloudBackend(client), ownerUserId, day);
  } finally {
    await client.auth.dispose();
  }
}

/** The pages' own cloud client, signed in as the demo account with the code from the mailbox. */
async function signedInCloudClient(cloud: PagesCloud): Promise<CloudClient> {
  const client = createCloudClient({ url: cloud.url, publishableKey, storage: memoryStorage(), storageKey: "demo" });
  const sent = await client.auth.signInWithOtp({ email: DEMO_EMAIL, options: { shouldCreateUser: false } });
  if (sent.error) throw sent.error;
  const verified = await client.auth.verifyOtp({ email: DEMO_EMAIL, token: cloud.signInCode(DEMO_EMAIL), type: "email" });
  if (verified.error) throw verified.error;
  return client;
}

async function seedRecords(backend: SyncBackend, ownerUserId: string, day: Date): Promise<string> {
  const at = day.toISOString();
  const push = async (record: QueuedRecord, recordId: string) => {
    const entry = newQueuedOperation({ ...record, id: crypto.randomUUID(), ownerUserId, operation: "create", recordId, at });
    const { error } = await backend.upsert(TABLE_OF[record.recordType], [buildRow(entry, () => at)]);
    if (error) throw new Error(`seeding a ${record.recordType}: ${JSON.stringify(error)}`);
  };
  const customers: Customer[] = DEMO_CUSTOMERS.map(([name, hourlyRate, currency, isPinned]) => ({
    id: crypto.randomUUID(), ownerUserId, name, hourlyRate, currency, isActive: true, isPinned, deletedAt: null, createdAt: at, updatedAt: at,
  }));
  for (const customer of customers) await push({ recordType: "customer", payload: customer }, customer.id);
  for (const [index, dayOffset, hour, hours, description] of DEMO_SESSIONS) {
    const customer = customers[index];
    const start = new Date(day.getFullYear(), day.getMonth(), day.getDate() + dayOffset, hour).getTime();
    const id = crypto.randomUUID();
    const session: Session = {
      id, ownerUserId, customerId: customer.id, startedAt: new Date(start).toISOString(), endedAt: new Date(start + hours * HOUR).toISOString(), description,
      source: "timer", hourlyRateSnapshot: customer.hourlyRate, currencySnapshot: customer.currency, clientCreatedId: id, createdAt: at, updatedAt: at, deletedAt: null,
    };
    await push({ recordType: "session", payload: session }, id);
  }
  const running = customers[1];
  const state: TimerState = {
    kind: "running", customerId: running.id, startedAt: new Date(day.getTime() - (HOUR + 24 * 60_000 + 10_000)).toISOString(), description: "Appointment reminders",
    hourlyRateSnapshot: running.hourlyRate, currencySnapshot: running.currency, clientCreatedId: crypto.randomUUID(),
  };
  await push({ recordType: "activeTimerState", payload: { ownerUserId, state, updatedAt: at } }, ownerUserId);
  return running.name;
}

/** Signs in through the sign-in page with the code from the cloud's mailbox, and lands on `next`. */
async function signIn(page: Page, cloud: PagesCloud, next: string) {
  await page.goto(`${cloud.url}/login/?next=${encodeURIComponent(next)}`);
  await page.getByLabel("Email").fill(DEMO_EMAIL);
  await page.getByRole("button", { name: "Send sign-in code" }).click();
  await page.getByLabel("Code").waitFor();
  await page.getByLabel("Code").fill(cloud.signInCode(DEMO_EMAIL));
  await page.getByRole("button", { name: "Verify code" }).click();
  await page.waitForURL((url) => url.pathname === next);
}

/** Signs in to `route` at the demo day's time, waits for `waitFor` (text the seeded records bring) and photographs the screen. */
async function capture(browser: Browser, cloud: PagesCloud, day: Date, name: ScreenshotName, route: string, waitFor: string, outDir: string) {
  const { width, height } = SCREENSHOTS[name];
  const context = await browser.newContext({ viewport: { width, height }, reducedMotion: "reduce" });
  await context.clock.setFixedTime(day);
  const page = await context.newPage();
  await signIn(page, cloud, route);
  await page.getByText(waitFor, { exact: true }).filter({ visible: true }).first().waitFor({ timeout: 20_000 });
  await page.waitForLoadState("networkidle");
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(outDir, `${name}.png`) });
  await context.close();
}

/** Runs `work` with zentimo-cloud serving the built pages and Chromium, both stopped after. */
async function withCloudAndBrowser(outDir: string, work: (cloud: PagesCloud, browser: Browser) => Promise<void>): Promise<void> {
  mkdirSync(outDir, { recursive: true });
  const cloud = await startPagesCloud({ pages: process.env.ZENTIMO_PAGES_DIR });
  try {
    const browser = await launchBrowser();
    try {
      await work(cloud, browser);
    } finally {
      await browser.close();
    }
  } finally {
    await cloud.close();
  }
}

/** The desktop panel and the dashboard of a seeded demo account, as PNG files in `outDir`. */
export function captureScreens(outDir: string): Promise<void> {
  return withCloudAndBrowser(outDir, async (cloud, browser) => {
    const day = demoDay();
    const running = await seedDemoAccount(cloud, cloud.addUser(DEMO_EMAIL), day);
    await capture(browser, cloud, day, "panel", "/desktop/", running, outDir);
    await capture(browser, cloud, day, "dashboard", "/app/", running, outDir);
  });
}

/** Every public page at a desktop and a phone width, for a person to look over. */
export function captureSitePages(outDir: string): Promise<void> {
  return withCloudAndBrowser(outDir, async (cloud, browser) => {
    for (const [label, width] of [["wide", 1280], ["phone", 390]] as const) {
      const page = await browser.newPage({ viewport: { width, height: 800 } });
      for (const { path } of sitePages(siteSettings({}, ""), [])) {
        await page.goto(cloud.url + path);
        await page.screenshot({ path: join(outDir, `${path.slice(1, -1).replaceAll("/", "-")}-${label}.png`), fullPage: true });
      }
      await page.close();
    }
  });
}
