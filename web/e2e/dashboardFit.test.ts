// The dashboard with three customers in two currencies: money per currency, the report's heading,
// and the panels fitting every common window width.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInClient } from "../../cloud/tests/cloud";
import { cloudRows } from "./cloudRows";
import { launchBrowser, signInWithCode, startPagesCloud, type PagesCloud } from "./harness";

const EMAIL = "ada@example.com";
const TIME_ZONE = "Europe/Berlin";
const screens = process.env.ZENTIMO_SCREENS_DIR;

let cloud: PagesCloud;
let browser: Browser;
let page: Page;

/** Local midnight of today in the page's time zone, as epoch milliseconds. */
function localMidnight(): number {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat("en-US", { timeZone: TIME_ZONE, hourCycle: "h23", year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric" })
      .formatToParts(new Date())
      .map((part) => [part.type, Number(part.value)]),
  );
  const now = Date.now() - (Date.now() % 1000);
  return now - ((parts.hour * 60 + parts.minute) * 60 + parts.second) * 1000;
}

/** Three customers in two currencies; today USD 240.00 + 135.00 over 3.5 h and EUR 80.00 over 1 h. */
async function seed(owner: string) {
  const device = await signedInClient(cloud, EMAIL);
  const { customer, session: row } = cloudRows(owner);
  const blue = customer("Blue Yonder", 120, "USD", true);
  const globex = customer("Globex Corporation International", 90, "USD");
  const acme = customer("Acme", 80, "EUR");
  const midnight = localMidnight();
  const minute = (offset: number) => new Date(midnight + offset * 60_000).toISOString();
  const session = (of: typeof blue, fromMinute: number, minutes: number, description: string) =>
    row(of, minute(fromMinute), minute(fromMinute + minutes), description);
  const sessions = [
    session(blue, 10, 120, "Roadmap workshop with the whole product team"),
    session(globex, 140, 90, "Quarterly invoice review"),
    session(acme, 240, 60, "Support"),
  ];
  expect((await device.from("customers").upsert([blue, globex, acme])).error).toBeNull();
  expect((await device.from("sessions").upsert(sessions)).error).toBeNull();
}

beforeAll(async () => {
  [cloud, browser] = await Promise.all([startPagesCloud(), launchBrowser()]);
  await seed(cloud.addUser(EMAIL));
  const context = await browser.newContext({ locale: "en-GB", timezoneId: TIME_ZONE, viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(15_000);
  await page.goto(`${cloud.url}/login/?next=%2Fapp%2F`);
  await signInWithCode(page, cloud, EMAIL);
  await page.waitForURL(`${cloud.url}/app/`);
  await page.getByRole("region", { name: "Timer" }).getByRole("button", { name: "Acme", exact: true }).waitFor();
  if (screens) await mkdir(screens, { recursive: true });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

const button = (name: string | RegExp) => page.getByRole("button", { name, exact: typeof name === "string" });
/** A summary tile's lines after its label, spaces normalised. */
const tile = async (label: string) =>
  (await page.locator("dl > div").filter({ has: page.getByText(label, { exact: true }) }).innerText()).split("\n").slice(1).map((line) => line.replace(/\s+/g, " ").trim());
const pressed = () => page.getByRole("group", { name: "Report period" }).locator('[aria-pressed="true"]').allInnerTexts();
// The period's name and dates are part of the Reports button's name, after "Reports".
const reportsButton = () => button(/^Reports /);
const heading = async () => (await reportsButton().innerText()).replace(/\s*–\s*/g, "–").split("\n").slice(1);

describe("reports", () => {
  it("never adds money across currencies", async () => {
    await expect.poll(() => tile("Billable")).toEqual(["375.00 USD", "80.00 EUR"]);
    expect(await tile("Avg. rate")).toEqual(["107.14 USD", "80.00 EUR"]);
    expect(await tile("Total time")).toEqual(["4.50h"]);
    const currencyTotals = page.getByRole("heading", { name: "Currency totals" }).locator("xpath=following-sibling::ul");
    expect((await currencyTotals.innerText()).split(/\s+/)).toEqual(["EUR", "80.00", "USD", "375.00"]);
  });

  it("names the period with its dates, with one choice pressed, and says when a custom range is inverted", async () => {
    const today = new Intl.DateTimeFormat("en-GB", { timeZone: TIME_ZONE, day: "numeric", month: "short", year: "numeric" }).format(new Date());
    expect(await heading()).toEqual(["Today", today]);
    expect(await pressed()).toEqual(["Today"]);

    await button("Last month").click();
    expect((await heading())[0]).toBe("Last month");
    expect(await pressed()).toEqual(["Last month"]);

    await button("Custom").click();
    await page.getByLabel("Custom start").fill("2026-12-01");
    await page.getByLabel("Custom end").fill("2026-12-15");
    await expect.poll(heading).toEqual(["1–15 Dec 2026"]);
    expect(await pressed()).toEqual(["Custom"]);

    await page.getByLabel("Custom end").fill("2026-11-15");
    await page.getByText("The custom range ends before it starts.", { exact: false }).waitFor();
    expect(await page.getByText("No report rows for this period.").count()).toBe(0);
    await button("Today").click();
    expect(await pressed()).toEqual(["Today"]);
  });
});

/** What does not fit: header text wider than its column, a row action outside its panel, sideways scrolling. */
function layoutProblems(): string[] {
  const problems: string[] = [];
  const visible = (element: Element) => element.getClientRects().length > 0;
  if (document.documentElement.scrollWidth > window.innerWidth) problems.push(`page ${document.documentElement.scrollWidth} px wide`);
  for (const header of document.querySelectorAll<HTMLElement>('th, [role="columnheader"]')) {
    if (!visible(header)) continue;
    const range = document.createRange();
    range.selectNodeContents(header);
    const style = getComputedStyle(header);
    const room = header.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    if (range.getBoundingClientRect().width > room + 0.5) problems.push(`header "${header.textContent}" wider than its column`);
  }
  for (const element of document.querySelectorAll<HTMLElement>("*")) {
    const style = getComputedStyle(element);
    if (/auto|scroll/.test(style.overflowX) && element.scrollWidth > element.clientWidth + 1) problems.push(`"${element.getAttribute("aria-label") ?? element.className}" scrolls sideways`);
  }
  for (const value of document.querySelectorAll<HTMLElement>("dd")) {
    if (visible(value) && value.scrollWidth > value.clientWidth) problems.push(`tile value "${value.textContent}" cut`);
  }
  for (const action of document.querySelectorAll<HTMLElement>('table button, [role="table"] button')) {
    if (!visible(action)) continue;
    const box = action.getBoundingClientRect();
    const panel = action.closest("section")!.getBoundingClientRect();
    if (box.left < panel.left || box.right > panel.right || box.right > window.innerWidth) problems.push(`"${action.getAttribute("aria-label")}" outside its panel`);
  }
  return problems;
}

describe("layout", () => {
  it.each([360, 390, 768, 1024, 1280, 1600])("fits %i px: headers readable, every row action in reach, nothing scrolls sideways", async (width) => {
    await page.setViewportSize({ width, height: 900 });
    if (await button("Expand customer management").count()) await button("Expand customer management").click();
    await page.getByRole("table", { name: "Customer management" }).getByRole("button", { name: "Archive Acme" }).waitFor();
    expect(await page.evaluate(layoutProblems)).toEqual([]);
    if (screens && [390, 1280, 1600].includes(width)) {
      await page.screenshot({ path: join(screens, `dashboard-${width}.png`), fullPage: width === 390, animations: "disabled" });
      await page.locator("section").filter({ has: reportsButton() }).screenshot({ path: join(screens, `reports-${width}.png`), animations: "disabled" });
    }
  });

  it("maximises customer management as a dialog that takes focus and closes with Escape", async () => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await button("Maximize customer management").click();
    const dialog = page.getByRole("dialog", { name: "Customer management" });
    await expect.poll(() => dialog.evaluate((element) => element === document.activeElement)).toBe(true);
    expect(await page.evaluate(layoutProblems)).toEqual([]);
    if (screens) {
      for (const width of [1600, 390, 1280]) {
        await page.setViewportSize({ width, height: width === 390 ? 844 : 900 });
        await page.screenshot({ path: join(screens, `customer-dialog-${width}.png`), animations: "disabled" });
      }
    }
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Maximize customer management");
  });
});
