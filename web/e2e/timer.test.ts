import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { serveFixturePage, type FixturePage } from "./fixturePage";

let fixture: FixturePage;
let browser: Browser;

beforeAll(async () => {
  fixture = await serveFixturePage("timer");
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
});

afterAll(async () => {
  await browser?.close();
  await fixture?.close();
});

const at = (time: string) => `2025-03-01T${time}.000Z`;

async function readJson(page: Page, testId: string) {
  const locator = page.getByTestId(testId);
  await expect.poll(() => locator.textContent()).not.toBe("");
  return JSON.parse((await locator.textContent())!);
}

/** Clicks a button at a fixed instant and waits until its writes are queued. */
async function press(page: Page, button: string, time: string, queuedAfter: number) {
  await page.evaluate((instant) => (window.fixtureClock = instant), at(time));
  await page.getByRole("button", { name: button }).click();
  await expect.poll(() => page.getByTestId("queued").textContent()).toBe(String(queuedAfter));
}

it("keeps the timer and its session in IndexedDB across reloads", async () => {
  const context = await browser.newContext(); // a fresh profile
  const page = await context.newPage();
  await page.goto(fixture.url);
  expect(await readJson(page, "timer")).toEqual({ kind: "idle" });

  await press(page, "Start", "10:00:00", 1);
  await press(page, "Pause", "10:20:00", 2);
  await press(page, "Resume", "10:30:00", 3);
  const runningState = await readJson(page, "timer");
  expect(runningState).toMatchObject({ kind: "running", customerId: "acme", startedAt: at("10:10:00") });

  await page.reload();
  expect(await readJson(page, "timer")).toEqual(runningState);

  await press(page, "Stop", "11:00:00", 5);
  await page.reload();
  expect(await readJson(page, "timer")).toEqual({ kind: "idle" });
  expect(await readJson(page, "sessions")).toEqual([
    {
      id: runningState.clientCreatedId,
      ownerUserId: "u1",
      customerId: "acme",
      startedAt: at("10:10:00"),
      endedAt: at("11:00:00"),
      description: "",
      source: "timer",
      hourlyRateSnapshot: 80,
      currencySnapshot: "EUR",
      clientCreatedId: runningState.clientCreatedId,
      createdAt: at("11:00:00"),
      updatedAt: at("11:00:00"),
      deletedAt: null,
    },
  ]);
  await expect.poll(() => page.getByTestId("queued").textContent()).toBe("5");
  await context.close();
});
