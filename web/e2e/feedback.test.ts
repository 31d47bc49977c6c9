// What the dashboard tells after Stop and a delete, the delete's Undo reaching the cloud as a
// change of its own, and the tab's title while a timer runs.
import { join } from "node:path";
import type { SupabaseClient } from "@supabase/supabase-js";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInClient } from "../../cloud/tests/cloud";
import { launchBrowser, signInWithCode, startPagesCloud, type PagesCloud } from "./harness";

const EMAIL = "ada@example.com";
const screens = process.env.ZENTIMO_SCREENS_DIR;
// What waits on the page's clock or on the cloud gets the time a loaded machine needs.
const WAIT = { timeout: 15_000 };

let cloud: PagesCloud;
let browser: Browser;
let page: Page;
// Another device of the same user, reading what reached the cloud.
let device: SupabaseClient;

beforeAll(async () => {
  // Two sign-ins of one user in a row: the page's and the other device's.
  [cloud, browser] = await Promise.all([startPagesCloud({ args: ["--code-resend-interval", "0"] }), launchBrowser()]);
  cloud.addUser(EMAIL);
  const context = await browser.newContext({ locale: "en-GB", viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(15_000);
  await page.goto(`${cloud.url}/login/?next=%2Fapp%2F`);
  await signInWithCode(page, cloud, EMAIL);
  await page.waitForURL(`${cloud.url}/app/`);
  device = await signedInClient(cloud, EMAIL);
}, 90_000);

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

const timer = () => page.getByRole("region", { name: "Timer" });
const message = () => page.locator("[role=status].fixed");
const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label"));

async function cloudSession() {
  const { data, error } = await device.from("sessions").select("id, deleted_at, updated_at");
  expect(error).toBeNull();
  return data?.[0];
}

describe("feedback", () => {
  it("counts the running timer in the tab's title, and tells what Stop saved", async () => {
    await page.getByRole("button", { name: "Expand customer management" }).click();
    await page.getByLabel("Customer name").fill("Blue Yonder");
    await page.getByLabel("Hourly rate").fill("120");
    await page.getByRole("button", { name: "Add Customer" }).click();
    expect(await page.title()).toBe("Tracker | Zentimo");

    await timer().getByRole("button", { name: "Blue Yonder", exact: true }).click();
    await expect.poll(() => page.title(), WAIT).toMatch(/^0:00:\d\d · Blue Yonder$/);
    const first = await page.title();
    await expect.poll(() => page.title(), WAIT).not.toBe(first);

    await timer().getByRole("button", { name: "Stop", exact: true }).click();
    await expect.poll(() => message().textContent(), WAIT).toMatch(/^Saved \d+ (s|min) to Blue Yonder$/);
    expect(await focusedLabel()).toBe("Start Blue Yonder");
    expect(await page.title()).toBe("Tracker | Zentimo");
    await page.getByText("1 entries").waitFor();
    await expect.poll(cloudSession, WAIT).toMatchObject({ deleted_at: null });
  });

  it("deletes a session with Undo, which restores it here and in the cloud", async () => {
    const { id, updated_at: created } = (await cloudSession())!;
    await page.getByRole("button", { name: "Delete session Blue Yonder" }).click();
    await page.getByRole("dialog", { name: "Delete session?" }).getByRole("button", { name: "Delete" }).click();
    await message().getByText("Session deleted", { exact: true }).waitFor();
    await page.getByText("0 entries").waitFor();
    // The only row went: its list's toggle has the focus.
    expect(await page.evaluate(() => document.activeElement?.textContent)).toMatch(/^HistorySessions/);
    // The pointer on the message holds it while the delete reaches the cloud.
    await message().getByText("Session deleted").hover();
    await expect.poll(async () => (await cloudSession())?.deleted_at, WAIT).not.toBeNull();
    if (screens) {
      await page.screenshot({ path: join(screens, "feedback-undo-1280.png"), animations: "disabled" });
      await page.setViewportSize({ width: 390, height: 844 });
      await page.screenshot({ path: join(screens, "feedback-undo-390.png"), animations: "disabled" });
      await page.setViewportSize({ width: 1280, height: 900 });
    }

    await message().getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => message().textContent(), WAIT).toBe("Session restored");
    await page.getByRole("button", { name: "Delete session Blue Yonder" }).waitFor();
    await expect.poll(cloudSession, WAIT).toMatchObject({ id, deleted_at: null });
    expect(Date.parse((await cloudSession())!.updated_at)).toBeGreaterThan(Date.parse(created));
  });
});
