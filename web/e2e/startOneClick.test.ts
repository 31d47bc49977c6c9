// Starting from the dashboard in one click: the empty list's "Add a customer", the idle card's
// "Start", the reminder's "Start timer" and a history row's "Continue", as a new user meets them.
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, signInWithCode, startPagesCloud, type PagesCloud } from "./harness";

const EMAIL = "ada@example.com";
const screens = process.env.ZENTIMO_SCREENS_DIR;

let cloud: PagesCloud;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  [cloud, browser] = await Promise.all([startPagesCloud(), launchBrowser()]);
  cloud.addUser(EMAIL);
  const context = await browser.newContext({ locale: "en-GB", viewport: { width: 1280, height: 900 } });
  // The reminder shows after ten idle minutes, which the test lets pass at once.
  await context.clock.install();
  page = await context.newPage();
  page.setDefaultTimeout(15_000);
  await page.goto(`${cloud.url}/login/?next=%2Fapp%2F`);
  await signInWithCode(page, cloud, EMAIL);
  await page.waitForURL(`${cloud.url}/app/`);
}, 90_000);

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

const timer = () => page.getByRole("region", { name: "Timer" });
const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.id);
const focusedName = () => page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.labels?.[0]?.textContent ?? document.activeElement?.getAttribute("aria-label"));

async function stop() {
  await timer().getByRole("button", { name: "Stop", exact: true }).click();
  await timer().getByText("No active customer").waitFor();
}

describe("starting in one click", () => {
  it("the empty list's Add a customer opens the customer form, its name focused", async () => {
    await timer().getByRole("button", { name: "Add a customer" }).click();
    await expect.poll(focusedName).toBe("Customer name");
    await page.keyboard.type("Blue Yonder");
    await page.getByLabel("Hourly rate").fill("120");
    await page.getByRole("button", { name: "Add Customer" }).click();
    await timer().getByRole("button", { name: "Blue Yonder", exact: true }).waitFor();
  });

  it("the idle Start opens the choice with nothing to pick up, then starts the last customer", async () => {
    await timer().getByRole("button", { name: "Start", exact: true }).click();
    await expect.poll(focusedLabel).toBe("Search customers");
    expect(await timer().getByRole("button", { name: "Start", exact: true }).isVisible()).toBe(true);

    await timer().getByRole("button", { name: "Blue Yonder", exact: true }).click();
    await timer().getByText("Tracking now").waitFor();
    await stop();
    await page.getByText("1 entries").waitFor();
    if (screens) {
      await page.screenshot({ path: join(screens, "start-idle-1280.png"), animations: "disabled" });
      await page.setViewportSize({ width: 390, height: 844 });
      await page.screenshot({ path: join(screens, "start-idle-390.png"), animations: "disabled" });
      await page.setViewportSize({ width: 1280, height: 900 });
    }
    await timer().getByRole("button", { name: "Start Blue Yonder" }).click();
    await timer().getByText("Tracking now").waitFor();
    await stop();
    await page.getByText("2 entries").waitFor();
  });

  it("the reminder's Start timer starts the last customer", async () => {
    const banner = page.getByText("No timer is running. Start one if you are working.");
    expect(await banner.count()).toBe(0);
    await page.clock.fastForward("10:30");
    await banner.waitFor();
    await timer().getByRole("button", { name: "Start timer" }).click();
    await timer().getByText("Tracking now").waitFor();
    expect(await banner.count()).toBe(0);
    expect(await timer().getByRole("button", { name: "Pause Blue Yonder" }).count()).toBe(1);
    await stop();
  });

  it("a history row's Continue starts its customer with its description", async () => {
    await page.getByRole("button", { name: /^Edit session Blue Yonder/ }).first().click();
    const editor = page.getByRole("region", { name: "Edit session" });
    await editor.getByLabel("Description").fill("Roadmap");
    await editor.getByRole("button", { name: "Update session" }).click();
    await page.getByRole("button", { name: "Continue Roadmap" }).click();
    await timer().getByText("Tracking now").waitFor();
    await expect.poll(() => page.getByLabel("Description").first().inputValue()).toBe("Roadmap");
  });
});
