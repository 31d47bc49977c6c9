import { mkdir, readFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInClient } from "../../cloud/tests/cloud";
import { launchBrowser, signInWithCode, startPagesCloud, type PagesCloud } from "./harness";

const artifacts = resolve(import.meta.dirname, "artifacts");
const EMAIL = "grace@example.com";
// Dates and times in the page and its CSV follow these.
const LOCALE = "en-US";
// Today's manual sessions below run from 00:10 to 03:30 local time, so they lie in the past only
// after about 04:00, and the local day must not turn while the file runs: Berlin, unless it is
// night there, then Tokyo, seven or eight hours ahead, where it is morning.
const hourIn = (timeZone: string, at: Date | number) => new Intl.DateTimeFormat("en-GB", { timeZone, hour: "2-digit", hourCycle: "h23" }).format(at);
const berlinHour = Number(hourIn("Europe/Berlin", new Date()));
const TIME_ZONE = berlinHour >= 4 && berlinHour < 23 ? "Europe/Berlin" : "Asia/Tokyo";

let cloud: PagesCloud;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let site: string;

beforeAll(async () => {
  [cloud, browser] = await Promise.all([startPagesCloud(), launchBrowser()]);
  cloud.addUser(EMAIL);
  site = cloud.url.replace("127.0.0.1", "localhost");
  context = await browser.newContext({ locale: LOCALE, timezoneId: TIME_ZONE, viewport: { width: 1440, height: 900 }, acceptDownloads: true });
  page = await context.newPage();
  page.setDefaultTimeout(10_000);
  await mkdir(artifacts, { recursive: true });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

/** Today's date in the page's time zone, as a date input value. */
function localToday(): string {
  return new Intl.DateTimeFormat("en-CA", { timeZone: TIME_ZONE, year: "numeric", month: "2-digit", day: "2-digit" }).format(new Date());
}

const button = (name: string | RegExp) => page.getByRole("button", { name, exact: typeof name === "string" });
const managementTable = () => page.getByRole("table", { name: "Customer management" });
const history = () => page.getByRole("table", { name: "Sessions" });

async function addCustomer(name: string, rate: string, currency: string, pinned = false) {
  await page.getByLabel("Customer name").fill(name);
  await page.getByLabel("Hourly rate").fill(rate);
  await page.getByLabel("Currency").fill(currency);
  if (pinned) await page.getByLabel("Pinned").check();
  await button("Add Customer").click();
  await expect.poll(() => managementTable().getByRole("button", { name: `Edit ${name}` }).count()).toBe(1);
}

async function addManualSession(customer: string, start: string, end: string, description: string) {
  const region = page.getByRole("region", { name: "Manual session" });
  if ((await region.count()) === 0) await button(/Add manual session/).click();
  await region.getByLabel("Customer").selectOption({ label: customer });
  await region.getByLabel("Start").fill(start);
  await region.getByLabel("End").fill(end);
  await region.getByLabel("Description").fill(description);
  await region.getByRole("button", { name: "Save session" }).click();
}

describe("dashboard", () => {
  it("signs a new user in and shows the empty dashboard", async () => {
    await page.goto(`${site}/`);
    await page.waitForURL(`${site}/login/?next=%2F`);
    await signInWithCode(page, cloud, EMAIL);
    // Signing in from "/" lands on the dashboard's "/app/" page.
    await page.waitForURL(`${site}/app/`);
    await page.getByRole("heading", { name: "Timer" }).waitFor();
    expect(await page.title()).toBe("Tracker | Zentimo");
    await page.getByText("Add a customer to start tracking time.").waitFor();
    await page.getByText("No sessions recorded.").waitFor();
    await page.getByText("No report rows for this period.").waitFor();
  });

  it("adds customers", async () => {
    await button("Expand customer management").click();
    await addCustomer("Acme Studio", "80", "eur");
    await addCustomer("Globex", "120", "USD", true);
    await page.getByText("2 active").waitFor();
    expect(await managementTable().getByRole("row").count()).toBe(3);
    // The switch list: pinned first.
    const switchList = page.getByRole("region", { name: "Timer" }).getByRole("listitem");
    expect(await switchList.allInnerTexts()).toEqual([expect.stringContaining("Globex"), expect.stringContaining("Acme Studio")]);
  });

  it("tracks time: start, pause, resume, switch and stop", async () => {
    const timer = page.getByRole("region", { name: "Timer" });
    await timer.getByRole("button", { name: "Acme Studio", exact: true }).click();
    await timer.getByText("Tracking now").waitFor();
    await timer.getByRole("button", { name: "Pause Acme Studio" }).waitFor();
    // A click on the running customer's row pauses; on the paused one resumes.
    await timer.getByRole("button", { name: "Acme Studio", exact: true }).click();
    await timer.getByRole("button", { name: "Resume Acme Studio" }).waitFor();
    await timer.getByRole("button", { name: "Resume", exact: true }).click();
    await timer.getByRole("button", { name: "Pause Acme Studio" }).waitFor();
    // Switching closes Acme's session and starts Globex's.
    await timer.getByRole("button", { name: "Globex", exact: true }).click();
    await timer.getByRole("button", { name: "Pause Globex" }).waitFor();
    await page.getByText("1 entries").waitFor();
    await timer.getByRole("button", { name: "Stop", exact: true }).click();
    await timer.getByText("No active customer").waitFor();
    await page.getByText("2 entries").waitFor();
    // The session rows (the column header shows only where the list is wide enough for columns).
    expect(await history().getByRole("row").filter({ has: page.getByRole("cell") }).count()).toBe(2);
  });

  it("adds, edits and deletes manual sessions", async () => {
    const today = localToday();
    await addManualSession("Globex", `${today}T00:10`, `${today}T01:40`, "Design review");
    await button("Edit session Design review").waitFor();
    await page.getByText("3 entries").waitFor();

    await button("Edit session Design review").click();
    const editor = page.getByRole("region", { name: "Edit session" });
    expect(await editor.getByLabel("Start").inputValue()).toBe(`${today}T00:10`);
    await editor.getByLabel("End").fill(`${today}T02:10`);
    await editor.getByLabel("Description").fill("Design review, phase 1");
    await editor.getByRole("button", { name: "Update session" }).click();
    const edited = history().getByRole("row").filter({ hasText: "Design review, phase 1" });
    await edited.waitFor();
    expect(await edited.innerText()).toContain("02:00:00");

    await addManualSession("Acme Studio", `${today}T03:00`, `${today}T03:30`, "Scratch");
    await button("Delete session Scratch").click();
    const prompt = page.getByRole("dialog", { name: "Delete session?" });
    await prompt.getByText("You can undo this for a few seconds.").waitFor();
    await prompt.getByRole("button", { name: "Delete" }).click();
    await button("Delete session Scratch").waitFor({ state: "detached" });
    await page.getByText("3 entries").waitFor();
  });

  it("archives and restores a customer", async () => {
    await managementTable().getByRole("button", { name: "Archive Acme Studio" }).click();
    await page.getByText("1 active").waitFor();
    await managementTable().getByRole("button", { name: "Edit Acme Studio" }).waitFor({ state: "detached" });
    expect(await page.getByRole("region", { name: "Timer" }).getByRole("button", { name: "Acme Studio", exact: true }).count()).toBe(0);
    await page.getByLabel("Show archived customers").check();
    await managementTable().getByRole("button", { name: "Restore Acme Studio" }).click();
    await page.getByText("2 active").waitFor();
    await page.getByLabel("Show archived customers").uncheck();
    await page.getByRole("region", { name: "Timer" }).getByRole("button", { name: "Acme Studio", exact: true }).waitFor();
  });

  it("reports today by customer and currency, then a custom range", async () => {
    const reports = page.getByRole("table").filter({ has: page.getByRole("columnheader", { name: "Subtotal" }) });
    const globexRow = reports.getByRole("row").filter({ hasText: "Globex" });
    await globexRow.waitFor();
    // Two hours at 120, plus the seconds Globex ran on the timer.
    expect((await globexRow.innerText()).split(/\s+/)).toEqual(["GL", "Globex", "USD", "2.00", expect.stringMatching(/^240\.0\d$/)]);
    expect(await reports.getByRole("row").count()).toBe(3);

    await addManualSession("Acme Studio", "2025-03-01T10:00", "2025-03-01T12:00", '=Workshop, "day 1"');
    await button("Custom").click();
    await page.getByLabel("Custom start").fill("2025-03-01");
    await page.getByLabel("Custom end").fill("2025-03-01");
    const acmeRow = reports.getByRole("row").filter({ hasText: "Acme Studio" });
    await expect.poll(() => reports.getByRole("row").count()).toBe(2);
    expect((await acmeRow.innerText()).split(/\s+/)).toEqual(["AS", "Acme", "Studio", "EUR", "2.00", "160.00"]);
    expect(await button("Custom").getAttribute("aria-pressed")).toBe("true");
    // Exactly one choice is pressed: the custom range, not the preset it falls back to.
    expect(await button("Today").getAttribute("aria-pressed")).toBe("false");
  });

  it("exports the range's sessions as CSV, named after the period, with a byte-order mark", async () => {
    const exportCsv = async () => {
      const [download] = await Promise.all([page.waitForEvent("download"), button("Export CSV").click()]);
      // Chromium's ICU puts a narrow no-break space before AM and PM.
      return { name: download.suggestedFilename(), text: (await readFile((await download.path())!, "utf8")).replaceAll("\u202f", " ") };
    };
    expect(await exportCsv()).toEqual({
      name: "time-report-2025-03-01-to-2025-03-01.csv",
      text: [
        "\uFEFFCustomer,Date,Start,End,Duration,Rate,Currency,Subtotal,Description",
        `Acme Studio,3/1/25,10:00 AM,12:00 PM,2.00,80.00,EUR,160.00,"'=Workshop, ""day 1"""`,
      ].join("\n"),
    });
  });

  it("rounds each session for the report and the CSV, remembered on this device", async () => {
    await addManualSession("Acme Studio", "2025-03-01T13:00", "2025-03-01T13:10", "Call");
    const reports = page.getByRole("table").filter({ has: page.getByRole("columnheader", { name: "Subtotal" }) });
    const acmeRow = reports.getByRole("row").filter({ hasText: "Acme Studio" });
    await expect.poll(async () => (await acmeRow.innerText()).split(/\s+/).slice(-2), { timeout: 10_000 }).toEqual(["2.17", "173.33"]);
    await page.getByLabel("Rounding", { exact: true }).selectOption("up");
    await page.getByLabel("Rounding increment").selectOption("15");
    await expect.poll(async () => (await acmeRow.innerText()).split(/\s+/).slice(-2), { timeout: 10_000 }).toEqual(["2.25", "180.00"]);

    const [download] = await Promise.all([page.waitForEvent("download"), button("Export CSV").click()]);
    const lines = (await readFile((await download.path())!, "utf8")).split("\n");
    expect(lines[0]).toBe("\uFEFFCustomer,Date,Start,End,Duration,Rate,Currency,Subtotal,Description,Rounded hours,Rounded subtotal");
    // Ten minutes at 80 earn 13.33, billed as a quarter hour: 20.00.
    expect(lines.slice(1).map((line) => line.split(",").slice(-2))).toEqual([
      ["0.25", "20.00"],
      ["2.00", "160.00"],
    ]);
    expect(lines[1]).toContain(",0.17,80.00,EUR,13.33,Call,");

    await page.reload();
    await expect.poll(() => page.getByLabel("Rounding", { exact: true }).inputValue(), { timeout: 10_000 }).toBe("up");
    expect(await page.getByLabel("Rounding increment").inputValue()).toBe("15");
    await page.getByLabel("Rounding", { exact: true }).selectOption("none");
    await button("Delete session Call").click();
    await page.getByRole("dialog", { name: "Delete session?" }).getByRole("button", { name: "Delete" }).click();
    await button("Delete session Call").waitFor({ state: "detached" });
    await button("Custom").click();
    await page.getByLabel("Custom start").fill("2025-03-01");
    await page.getByLabel("Custom end").fill("2025-03-01");
  });

  it("asks about a session overlapping another and trims the other one", async () => {
    await addManualSession("Acme Studio", "2025-03-01T11:00", "2025-03-01T13:00", "Overlap");
    const prompt = page.getByRole("alertdialog", { name: "Overlapping session" });
    await prompt.getByText("This session overlaps Acme Studio · 3/1/2025 10:00–3/1/2025 12:00.").waitFor();
    expect(await button("Delete session Overlap").count()).toBe(0);
    await prompt.getByRole("button", { name: "Trim the other session" }).click();
    await button("Delete session Overlap").waitFor();
    const workshop = history().getByRole("row").filter({ hasText: "Workshop" });
    await expect.poll(() => workshop.innerText(), { timeout: 10_000 }).toContain("01:00:00");
    await button("Delete session Overlap").click();
    await page.getByRole("dialog", { name: "Delete session?" }).getByRole("button", { name: "Delete" }).click();
    await button("Delete session Overlap").waitFor({ state: "detached" });
  });

  it("shows the wide dashboard", async () => {
    await button("Today").click();
    await page.screenshot({ path: join(artifacts, "dashboard-wide.png"), animations: "disabled" });
  });

  it("moves the header items into a menu on a narrow window", async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    const menuButton = button("Open status and account menu");
    await menuButton.waitFor();
    expect(await button("Log out").isVisible()).toBe(false);
    // Wide tables scroll inside their boxes; the page itself never scrolls sideways.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(390);
    await menuButton.click();
    expect(await menuButton.getAttribute("aria-expanded")).toBe("true");
    await button("Log out").waitFor();
    await page.getByText("Synced").filter({ visible: true }).waitFor();
    await page.screenshot({ path: join(artifacts, "dashboard-narrow.png"), animations: "disabled" });
    await page.screenshot({ path: join(artifacts, "dashboard-narrow-full.png"), fullPage: true, animations: "disabled" });
    await menuButton.click();
    await button("Log out").waitFor({ state: "hidden" });
  });

  it("titles the root page Zentimo", async () => {
    await page.goto(`${site}/`);
    await page.getByRole("heading", { name: "Timer" }).waitFor();
    expect(await page.title()).toBe("Zentimo");
  });

  it("keeps one scrolling history over many sessions, with the delete prompt on its row", async () => {
    await page.setViewportSize({ width: 1440, height: 900 });
    // Another device adds 400 old sessions; the page hears of them through the cloud's change feed.
    const device = await signedInClient(cloud, EMAIL);
    const { data: customers } = await device.from("customers").select("id, name, owner_user_id");
    const globex = customers!.find((customer) => customer.name === "Globex")!;
    const bulk = Array.from({ length: 400 }, (_, index) => {
      const startedAt = new Date(Date.UTC(2024, 0, 1, 9) + index * 86_400_000);
      return {
        id: crypto.randomUUID(),
        owner_user_id: globex.owner_user_id,
        customer_id: globex.id,
        started_at: startedAt.toISOString(),
        ended_at: new Date(startedAt.getTime() + 3_600_000).toISOString(),
        description: `Bulk ${index}`,
        source: "manual",
        hourly_rate_snapshot: 120,
        currency_snapshot: "USD",
        client_created_id: crypto.randomUUID(),
        deleted_at: null,
        created_at: startedAt.toISOString(),
        updated_at: startedAt.toISOString(),
      };
    });
    const { error } = await device.from("sessions").upsert(bulk);
    expect(error).toBeNull();
    await page.getByText("404 entries").waitFor();
    // Only the rows in view are drawn, yet the list scrolls as one down to the oldest session.
    expect(await history().getByRole("row").count()).toBeLessThan(60);
    await history().evaluate((list) => (list.scrollTop = list.scrollHeight));
    await button("Delete session Bulk 0").click();
    const prompt = page.getByRole("dialog", { name: "Delete session?" });
    // The session lies in another year, so its date carries the year.
    await prompt.getByText(new RegExp(`^Globex · 1/1/2024 ${hourIn(TIME_ZONE, Date.UTC(2024, 0, 1, 9))}:00$`)).waitFor();
    // Scrolled away from its row, the prompt stays with it and inside the window.
    await history().evaluate((list) => (list.scrollTop = 0));
    await button("Edit session Design review, phase 1").waitFor();
    const box = (await prompt.boundingBox())!;
    expect(box.y).toBeGreaterThanOrEqual(8);
    expect(box.y + box.height).toBeLessThanOrEqual(900 - 8);
    await prompt.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Delete session Bulk 0");
    await page.screenshot({ path: join(artifacts, "dashboard-many-sessions.png"), animations: "disabled" });
  });
});
