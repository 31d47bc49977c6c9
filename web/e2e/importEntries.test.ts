import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { SupabaseClient } from "@supabase/supabase-js";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInClient } from "../../cloud/tests/cloud";
import { launchBrowser, signInWithCode, startPagesCloud, type PagesCloud } from "./harness";

const artifacts = resolve(import.meta.dirname, "artifacts");
const EMAIL = "ines@example.com";
const SECOND_EMAIL = "joao@example.com";
const ROWS = 2_500;

let cloud: PagesCloud;
let browser: Browser;
let page: Page;
let site: string;

beforeAll(async () => {
  [cloud, browser] = await Promise.all([startPagesCloud(), launchBrowser()]);
  cloud.addUser(EMAIL);
  cloud.addUser(SECOND_EMAIL);
  site = cloud.url.replace("127.0.0.1", "localhost");
  page = await newPage();
  await mkdir(artifacts, { recursive: true });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

async function newPage(): Promise<Page> {
  const context = await browser.newContext({ locale: "en-US", timezoneId: "Pacific/Auckland", viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  const opened = await context.newPage();
  opened.setDefaultTimeout(20_000);
  return opened;
}

async function signIn(email: string) {
  await page.goto(`${site}/`);
  await signInWithCode(page, cloud, email);
  await page.getByRole("heading", { name: "Timer" }).waitFor();
}

/** Every row of a table, in pages: the cloud answers at most 1,000 rows a read, as the hosted service does. */
async function allRows<Row>(device: SupabaseClient, table: string, columns: string): Promise<Row[]> {
  const rows: Row[] = [];
  for (;;) {
    const { data, error } = await device.from(table).select(columns).order("id").range(rows.length, rows.length + 999);
    if (error) throw new Error(error.message);
    if (!data?.length) return rows;
    rows.push(...(data as Row[]));
  }
}

/** Sessions, time and cents per customer name and currency, as a report over all time sums them. */
async function totalsInCloud(email: string) {
  const device = await signedInClient(cloud, email);
  const customers = await allRows<{ id: string; name: string }>(device, "customers", "id, name");
  const sessions = await allRows<{ customer_id: string; started_at: string; ended_at: string; hourly_rate_snapshot: number; currency_snapshot: string }>(
    device, "sessions", "customer_id, started_at, ended_at, hourly_rate_snapshot, currency_snapshot");
  const names = new Map(customers.map((customer) => [customer.id, customer.name]));
  const totals = new Map<string, { sessions: number; ms: number; cents: number }>();
  for (const session of sessions) {
    const key = `${names.get(session.customer_id)} ${session.currency_snapshot}`;
    const ms = Date.parse(session.ended_at) - Date.parse(session.started_at);
    const total = totals.get(key) ?? { sessions: 0, ms: 0, cents: 0 };
    totals.set(key, { sessions: total.sessions + 1, ms: total.ms + ms, cents: total.cents + Math.round((ms / 3_600_000) * session.hourly_rate_snapshot * 100) });
  }
  return Object.fromEntries([...totals].sort());
}

/** A Toggl Track detailed report: one 45-minute entry a day for two customers, with quotes and commas in descriptions. */
function togglReport(): Buffer {
  const lines = ["User,Email,Client,Project,Task,Description,Billable,Start date,Start time,End date,End time,Duration,Tags,Amount (NZD)"];
  for (let index = 0; index < ROWS; index++) {
    const day = new Date(Date.UTC(2019, 0, 1) + index * 86_400_000).toISOString().slice(0, 10);
    const client = index % 2 === 0 ? "Kauri Labs" : "Tui Print";
    lines.push(`Ines,${EMAIL},${client},Site,,"Entry ${index}, ""draft""",Yes,${day},09:00:00,${day},09:45:00,00:45:00,,90.00`);
  }
  return Buffer.from(`\uFEFF${lines.join("\r\n")}\r\n`);
}

async function chooseReport() {
  await page.getByLabel("CSV file").setInputFiles({ name: "toggl-detailed.csv", mimeType: "text/csv", buffer: togglReport() });
  await page.getByRole("region", { name: "Import preview" }).waitFor();
}

/**
 * The panel around a region on a phone-wide screen: its picture, and whether the page stays
 * within the screen's width (nothing to scroll sideways). The wide screen comes back after.
 */
async function narrowPanel(region: string, picture: string): Promise<{ overflow: number }> {
  await page.setViewportSize({ width: 390, height: 844 });
  try {
    const panel = page.getByRole("region", { name: region }).locator("xpath=ancestor::section[1]");
    await panel.scrollIntoViewIfNeeded();
    await panel.screenshot({ path: join(artifacts, picture), animations: "disabled" });
    return { overflow: await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth) };
  } finally {
    await page.setViewportSize({ width: 1280, height: 900 });
  }
}

const figure = (label: string) => page.getByText(label, { exact: true }).locator("xpath=preceding-sibling::span").innerText();

describe("importing time entries", () => {
  it("signs in", async () => {
    await signIn(EMAIL);
  });

  it("imports a large report in batches with progress, and the cloud holds every session once", async () => {
    await page.getByRole("button", { name: /Import time entries/ }).click();
    await chooseReport();
    expect(await figure("sessions to create")).toBe("2,500");
    expect(await figure("new customers")).toBe("2");
    await page.screenshot({ path: join(artifacts, "import-preview.png") });
    expect(await narrowPanel("Import preview", "import-preview-390.png")).toEqual({ overflow: 0 });

    // Every progress text the page shows on the way.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { importProgress: string[] }).importProgress = seen;
      new MutationObserver(() => {
        const text = document.querySelector("progress")?.parentElement?.innerText;
        if (text && seen.at(-1) !== text) seen.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.getByRole("button", { name: "Import 2,500 sessions" }).click();
    await page.getByText("Imported 2,500 sessions.").waitFor({ timeout: 60_000 });
    const progress = await page.evaluate(() => (window as unknown as { importProgress: string[] }).importProgress);
    expect(progress.filter((text) => /^Imported [\d,]+ of 2,500 sessions\.\.\.$/.test(text)).length).toBeGreaterThanOrEqual(3);

    const device = await signedInClient(cloud, EMAIL);
    const sessionsInCloud = () => allRows<{ id: string; started_at: string; customer_id: string }>(device, "sessions", "id, started_at, customer_id");
    await expect.poll(async () => (await sessionsInCloud()).length, { timeout: 60_000, interval: 500 }).toBe(ROWS);
    const rows = await sessionsInCloud();
    expect(new Set(rows.map((row) => `${row.customer_id} ${row.started_at}`)).size).toBe(ROWS);
    // 09:00 in Auckland on the first day, summer time (UTC+13).
    expect(rows.map((row) => Date.parse(row.started_at)).sort((a, b) => a - b)[0]).toBe(Date.parse("2018-12-31T20:00:00.000Z"));
    const { data: customers } = await device.from("customers").select("name, hourly_rate, currency");
    expect(customers?.map(({ name, hourly_rate, currency }) => `${name} ${hourly_rate} ${currency}`).sort()).toEqual(["Kauri Labs 120 NZD", "Tui Print 120 NZD"]);
  }, 180_000);

  it("skips every row of the same file a second time", async () => {
    await chooseReport();
    expect(await figure("sessions to create")).toBe("0");
    expect(await figure("duplicates skipped")).toBe("2,500");
    expect(await page.getByRole("button", { name: "Import 0 sessions" }).isDisabled()).toBe(true);
  }, 60_000);

  it("exports all data and restores it into a fresh account with the same totals", async () => {
    await page.getByRole("button", { name: /Export and restore/ }).click();
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export all data" }).click();
    // Kept apart: closing the browser context removes its downloads.
    const exported = join(artifacts, "zentimo-export.json");
    await (await download).saveAs(exported);

    await page.context().close();
    page = await newPage();
    await signIn(SECOND_EMAIL);
    await page.getByRole("button", { name: /Export and restore/ }).click();
    await page.getByLabel("Restore from export").setInputFiles(exported);
    const preview = page.getByRole("region", { name: "Restore preview" });
    await preview.getByText("From another account: everything is added as new customers and sessions.").waitFor();
    await page.screenshot({ path: join(artifacts, "restore-preview.png") });
    expect(await narrowPanel("Restore preview", "restore-preview-390.png")).toEqual({ overflow: 0 });
    await preview.getByRole("button", { name: "Restore", exact: true }).click();
    await page.getByText("Restored 2,500 of 2,500 sessions.").waitFor({ timeout: 60_000 });

    const expected = await totalsInCloud(EMAIL);
    expect(Object.keys(expected)).toEqual(["Kauri Labs NZD", "Tui Print NZD"]);
    await expect.poll(() => totalsInCloud(SECOND_EMAIL), { timeout: 60_000, interval: 1_000 }).toEqual(expected);
  }, 180_000);
});
