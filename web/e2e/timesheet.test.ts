// The history as a timesheet in a zone far east of UTC: local days and weeks with their totals per
// currency, the running timer in today's total, the customer filter and the date jump over many sessions.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInClient } from "../../cloud/tests/cloud";
import { cloudRows } from "./cloudRows";
import { launchBrowser, signInWithCode, startPagesCloud, type PagesCloud } from "./harness";

const EMAIL = "lin@example.com";
// Thirteen hours ahead of UTC in January: work just after local midnight is the previous day in UTC.
const TIME_ZONE = "Pacific/Auckland";
const BULK = 600;
const screens = process.env.ZENTIMO_SCREENS_DIR;

let cloud: PagesCloud;
let browser: Browser;
let page: Page;

/**
 * Three sessions on 4 January 2026 in UTC that fall on two local days and weeks here: Blue Yonder
 * 00:10-00:40 and Acme 01:00-02:00 on Monday 5 January, Acme 23:30-23:50 on Sunday 4 January;
 * then one hour a day for Globex from 1 January 2024 on.
 */
async function seed(owner: string) {
  const device = await signedInClient(cloud, EMAIL);
  const { customer, session } = cloudRows(owner);
  const blue = customer("Blue Yonder", 120, "USD");
  const acme = customer("Acme", 80, "EUR");
  const globex = customer("Globex", 90, "USD");
  const sessions = [
    session(blue, "2026-01-04T11:10:00.000Z", "2026-01-04T11:40:00.000Z", "Kick-off"),
    session(acme, "2026-01-04T12:00:00.000Z", "2026-01-04T13:00:00.000Z", "Support"),
    session(acme, "2026-01-04T10:30:00.000Z", "2026-01-04T10:50:00.000Z", "Late fix"),
    ...Array.from({ length: BULK }, (_, index) => {
      const startMs = Date.UTC(2024, 0, 1, 0) + index * 86_400_000;
      return session(globex, new Date(startMs).toISOString(), new Date(startMs + 3_600_000).toISOString(), `Bulk ${index}`);
    }),
  ];
  expect((await device.from("customers").upsert([blue, acme, globex])).error).toBeNull();
  expect((await device.from("sessions").upsert(sessions)).error).toBeNull();
}

beforeAll(async () => {
  [cloud, browser] = await Promise.all([startPagesCloud(), launchBrowser()]);
  await seed(cloud.addUser(EMAIL));
  const context = await browser.newContext({ locale: "en-GB", timezoneId: TIME_ZONE, viewport: { width: 1600, height: 1000 } });
  page = await context.newPage();
  page.setDefaultTimeout(15_000);
  await page.goto(`${cloud.url}/login/?next=%2Fapp%2F`);
  await signInWithCode(page, cloud, EMAIL);
  await page.waitForURL(`${cloud.url}/app/`);
  await page.getByText(`${BULK + 3} entries`).waitFor();
}, 90_000);

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

const history = () => page.getByRole("table", { name: "Sessions" });
/** The drawn week and day headings, top to bottom, spaces normalised. */
const headings = async () => (await history().getByRole("rowheader").allInnerTexts()).map((text) => text.replace(/\s+/g, " ").trim());

describe("history as a timesheet", () => {
  it("groups by local day and week, with hours and money per currency", async () => {
    await page.getByLabel("Jump to date").fill("2026-01-05");
    await expect.poll(async () => (await headings()).slice(0, 4)).toEqual([
      "Week 5 – 11 Jan 1.50 h · 80.00 EUR · 60.00 USD",
      "Mon 5 Jan 1.50 h · 80.00 EUR · 60.00 USD",
      "Week 29 Dec 2025 – 4 Jan 2026 0.33 h · 26.67 EUR",
      "Sun 4 Jan 0.33 h · 26.67 EUR",
    ]);
    if (!screens) return;
    await mkdir(screens, { recursive: true });
    for (const [width, height] of [[1280, 900], [390, 844]]) {
      await page.setViewportSize({ width, height });
      const panel = page.locator("section").filter({ has: history() });
      await panel.scrollIntoViewIfNeeded();
      await panel.screenshot({ path: join(screens, `history-${width}.png`), animations: "disabled" });
    }
    await page.setViewportSize({ width: 1600, height: 1000 });
  });

  it("filters by customer, with that customer's totals", async () => {
    await page.getByLabel("Filter by customer").selectOption({ label: "Acme" });
    await page.getByText("2 entries").waitFor();
    expect(await headings()).toEqual([
      "Week 5 – 11 Jan 1.00 h · 80.00 EUR",
      "Mon 5 Jan 1.00 h · 80.00 EUR",
      "Week 29 Dec 2025 – 4 Jan 2026 0.33 h · 26.67 EUR",
      "Sun 4 Jan 0.33 h · 26.67 EUR",
    ]);
    await page.getByLabel("Filter by customer").selectOption({ label: "All customers" });
    await page.getByText(`${BULK + 3} entries`).waitFor();
  });

  it("jumps to a date among hundreds of sessions, drawing only the rows in view", async () => {
    await page.getByLabel("Jump to date").fill("2025-03-01");
    const day = history().getByRole("rowheader", { name: /^Sat, 1 Mar 2025/ });
    await day.waitFor();
    const [list, box] = await Promise.all([history().boundingBox(), day.boundingBox()]);
    expect(box!.y).toBeGreaterThanOrEqual(list!.y);
    expect(box!.y + box!.height).toBeLessThanOrEqual(list!.y + list!.height);
    await history().getByRole("button", { name: "Edit session Bulk 425" }).waitFor();
    expect(await history().getByRole("row").count()).toBeLessThan(80);
    // A day without entries lands on the nearest earlier one.
    await page.getByLabel("Jump to date").fill("2025-12-31");
    await history().getByRole("rowheader", { name: /^Fri, 22 Aug 2025/ }).waitFor();
  });

  it("counts the running timer in today's total", async () => {
    await page.getByRole("region", { name: "Timer" }).getByRole("button", { name: "Blue Yonder", exact: true }).click();
    await page.getByText("Tracking now").waitFor();
    await history().evaluate((list) => (list.scrollTop = 0));
    const today = history().getByRole("rowheader").filter({ hasText: "Today" });
    // 120 USD an hour earns a cent every 0.3 s.
    await expect.poll(async () => Number(/([\d.]+) USD/.exec(await today.innerText())?.[1] ?? 0), { timeout: 15_000 }).toBeGreaterThan(0.05);
    await page.getByRole("button", { name: "Stop", exact: true }).click();
    await page.getByText(`${BULK + 4} entries`).waitFor();
  });
});
