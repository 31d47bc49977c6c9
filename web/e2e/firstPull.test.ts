// A new device's first pull: the lists say the data is loading rather than showing an empty
// account, a long history counts its sessions as their pages come, and a pull that fails shows
// the empty lists with the sync error and Retry.
import { join } from "node:path";
import type { Browser, Route } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInClient } from "../../cloud/tests/cloud";
import { launchBrowser, signInWithCode, startPagesCloud, type PagesCloud } from "./harness";

const EMAIL = "mae@example.com";
/** An account with a history longer than one page of the pull. */
const LONG_EMAIL = "ida@example.com";
const LONG_HISTORY = 2_500;
const screens = process.env.ZENTIMO_SCREENS_DIR;
/** The cloud's table reads and writes. */
const rest = (url: URL) => url.pathname.startsWith("/rest/v1/");

let cloud: PagesCloud;
let browser: Browser;

beforeAll(async () => {
  [cloud, browser] = await Promise.all([startPagesCloud(), launchBrowser()]);
  const owner = cloud.addUser(EMAIL);
  const device = await signedInClient(cloud, EMAIL);
  const at = new Date().toISOString();
  const customer = { id: crypto.randomUUID(), owner_user_id: owner, name: "Blue Yonder", hourly_rate: 120, currency: "USD", is_active: true, is_pinned: false, deleted_at: null, created_at: at, updated_at: at };
  expect((await device.from("customers").upsert([customer])).error).toBeNull();
  await seedLongHistory(cloud.addUser(LONG_EMAIL));
}, 60_000);

async function seedLongHistory(owner: string) {
  const device = await signedInClient(cloud, LONG_EMAIL);
  const at = new Date().toISOString();
  const customer = { id: crypto.randomUUID(), owner_user_id: owner, name: "Acme", hourly_rate: 80, currency: "EUR", is_active: true, is_pinned: false, deleted_at: null, created_at: at, updated_at: at };
  expect((await device.from("customers").upsert([customer])).error).toBeNull();
  const sessions = Array.from({ length: LONG_HISTORY }, (_, index) => {
    const startMs = Date.UTC(2025, 0, 1) + index * 3_600_000;
    return {
      id: crypto.randomUUID(), owner_user_id: owner, customer_id: customer.id, started_at: new Date(startMs).toISOString(), ended_at: new Date(startMs + 1_800_000).toISOString(),
      description: "", source: "manual", hourly_rate_snapshot: 80, currency_snapshot: "EUR", client_created_id: crypto.randomUUID(), deleted_at: null, created_at: at, updated_at: at,
    };
  });
  // In requests well below the cloud's body limit.
  for (let first = 0; first < sessions.length; first += 500) expect((await device.from("sessions").upsert(sessions.slice(first, first + 500))).error).toBeNull();
}

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

/** A fresh device signed in, with the cloud's table reads answered by `answer`. */
async function newDevice(answer: (route: Route) => unknown, { email = EMAIL, locale = "en-US" } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale });
  const page = await context.newPage();
  page.setDefaultTimeout(15_000);
  await page.route(rest, answer);
  await page.goto(`${cloud.url}/login/?next=%2Fapp%2F`);
  await signInWithCode(page, cloud, email);
  await page.waitForURL(`${cloud.url}/app/`);
  return page;
}

describe("the first pull on a new device", () => {
  it("says the data is loading until the held pull arrives", async () => {
    const held: Route[] = [];
    let holding = true;
    const page = await newDevice((route) => (holding ? held.push(route) : route.continue()));
    const timer = page.getByRole("region", { name: "Timer" });
    await timer.getByText("Loading your data…").waitFor();
    await expect.poll(() => page.getByText("Loading your data…").count()).toBe(2);
    expect(await page.getByText(/^\d+ entries$/).count()).toBe(0);
    expect(await page.getByText("No sessions recorded.").count()).toBe(0);
    if (screens) await page.screenshot({ path: join(screens, "first-pull-loading-1280.png") });
    holding = false;
    await Promise.all(held.map((route) => route.continue()));
    await timer.getByRole("button", { name: "Blue Yonder", exact: true }).waitFor();
    await page.getByText("0 entries").waitFor();
    expect(await page.getByText("Loading your data…").count()).toBe(0);
    await page.context().close();
  });

  it("counts a long history's sessions as their pages come, in the user's locale", async () => {
    const held: Route[] = [];
    let holding = true;
    // The first page of sessions comes; the second waits.
    const laterSessions = (route: Route) => {
      const url = new URL(route.request().url());
      return url.pathname === "/rest/v1/sessions" && Number(url.searchParams.get("offset") ?? 0) > 0;
    };
    const page = await newDevice((route) => (holding && laterSessions(route) ? held.push(route) : route.continue()), { email: LONG_EMAIL, locale: "de-DE" });
    await page.getByText("Loading your history… 1.000 of 2.500").waitFor();
    expect(await page.getByRole("region", { name: "Timer" }).getByText("Loading your data…").count()).toBe(1);
    expect(await page.getByText(/^\d+ entries$/).count()).toBe(0);
    holding = false;
    await Promise.all(held.map((route) => route.continue()));
    await page.getByText(`${LONG_HISTORY} entries`).waitFor();
    expect(await page.getByText(/^Loading your/).count()).toBe(0);
    await page.context().close();
  });

  it("shows the empty lists with the sync error and Retry when the pull fails, never loading for ever", async () => {
    const page = await newDevice((route) => route.fulfill({ status: 500, json: { message: "down" } }));
    const failed = page.getByRole("region", { name: "Timer" }).getByRole("alert");
    await failed.waitFor();
    expect(await failed.textContent()).toContain("Sync error");
    await page.getByText("No sessions recorded.").waitFor();
    await page.getByText("0 entries").waitFor();
    expect(await page.getByText("Loading your data…").count()).toBe(0);
    if (screens) {
      await page.screenshot({ path: join(screens, "first-pull-failed-1280.png") });
      await page.setViewportSize({ width: 390, height: 844 });
      await page.screenshot({ path: join(screens, "first-pull-failed-390.png") });
    }
    await page.unroute(rest);
    await failed.getByRole("button", { name: "Retry" }).click();
    await page.getByRole("region", { name: "Timer" }).getByRole("button", { name: "Blue Yonder", exact: true }).waitFor();
    await failed.waitFor({ state: "detached" });
    await page.context().close();
  });
});
