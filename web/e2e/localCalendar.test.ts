// The dashboard in a browser fourteen hours east of UTC: the customer form refuses a currency that
// is not three letters, and the month presets count a session by the local day it was worked.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { launchBrowser, signInWithCode, startPagesCloud, type PagesCloud } from "./harness";

const EMAIL = "kiri@example.com";
const TIME_ZONE = "Pacific/Kiritimati";

let cloud: PagesCloud;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  [cloud, browser] = await Promise.all([startPagesCloud(), launchBrowser()]);
  cloud.addUser(EMAIL);
  const context = await browser.newContext({ locale: "en-US", timezoneId: TIME_ZONE, viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(10_000);
  await page.goto(`${cloud.url}/`);
  await signInWithCode(page, cloud, EMAIL);
  await page.getByRole("heading", { name: "Timer" }).waitFor();
  await button("Expand customer management").click();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

const button = (name: string) => page.getByRole("button", { name, exact: true });
const editButton = (name: string) => page.getByRole("table", { name: "Customer management" }).getByRole("button", { name: `Edit ${name}` });

async function fillCustomer(name: string, currency: string) {
  await page.getByLabel("Customer name").fill(name);
  await page.getByLabel("Hourly rate").fill("100");
  await page.getByLabel("Currency").fill(currency);
  await button("Add Customer").click();
}

it("refuses a two-letter currency with a message, then adds the customer with three letters", async () => {
  await fillCustomer("Late Shift", "eu");
  await page.getByText("Use an ISO 4217 currency code: three letters, such as USD").waitFor();
  expect(await page.getByLabel("Currency").inputValue()).toBe("EU");
  expect(await editButton("Late Shift").count()).toBe(0);

  await page.getByLabel("Currency").fill("eur");
  await button("Add Customer").click();
  await editButton("Late Shift").waitFor();
  expect(await page.getByRole("alert").count()).toBe(0);
});

it("counts sessions either side of local midnight on the 1st in the month each was worked", async () => {
  await fillCustomer("Early Shift", "EUR");
  await editButton("Early Shift").waitFor();
  // The last day of last month and the 1st of this one, in the page's zone.
  const [lastDay, firstDay] = await page.evaluate(() => {
    const now = new Date();
    const day = (date: Date) =>
      `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
    return [day(new Date(now.getFullYear(), now.getMonth(), 0)), day(new Date(now.getFullYear(), now.getMonth(), 1))];
  });
  // In UTC both sessions fall on the last day of last month.
  await addManualSession("Late Shift", `${lastDay}T23:00`, `${lastDay}T23:45`);
  await addManualSession("Early Shift", `${firstDay}T00:15`, `${firstDay}T01:00`);

  const reports = page.getByRole("table").filter({ has: page.getByRole("columnheader", { name: "Subtotal" }) });
  const reportedNames = () => reports.getByRole("row").filter({ hasText: "Shift" }).allInnerTexts();
  await button("This month").click();
  await expect.poll(reportedNames).toEqual([expect.stringMatching(/Early Shift\s+EUR\s+0\.75\s+75\.00/)]);
  await button("Last month").click();
  await expect.poll(reportedNames).toEqual([expect.stringMatching(/Late Shift\s+EUR\s+0\.75\s+75\.00/)]);
});

async function addManualSession(customer: string, start: string, end: string) {
  const region = page.getByRole("region", { name: "Manual session" });
  if ((await region.count()) === 0) await page.getByRole("button", { name: /Add manual session/ }).click();
  await region.getByLabel("Customer").selectOption({ label: customer });
  await region.getByLabel("Start").fill(start);
  await region.getByLabel("End").fill(end);
  await region.getByRole("button", { name: "Save session" }).click();
}
