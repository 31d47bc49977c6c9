// The desktop panel in Chromium against zentimo-cloud: sign-in, tracking from the panel, the cloud's
// rows, the page side of the shell's bridge (with a recording stand-in for the shell), idle
// auto-stop and the reminder. Screenshots of the three timer states go to web/e2e/artifacts/.
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import type { SupabaseClient } from "@supabase/supabase-js";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { customerRow, signedInClient } from "../../cloud/tests/cloud";
import { launchBrowser, startPagesCloud, type PagesCloud } from "./harness";

const ARTIFACTS = resolve(import.meta.dirname, "artifacts");
const TITLE = "Zentimo - Professional Time Tracking Across Devices";

let cloud: PagesCloud;
let browser: Browser;
let accounts = 0;

beforeAll(async () => {
  await mkdir(ARTIFACTS, { recursive: true });
  cloud = await startPagesCloud();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

interface Account {
  email: string;
  userId: string;
  /** A second device of the same user, to seed and read the cloud's rows. */
  rest: SupabaseClient;
  customers: Record<string, string>;
}

/** A new account whose customers (name -> pinned) are already in the cloud. */
async function newAccount(customers: Record<string, boolean>): Promise<Account> {
  const email = `panel-${++accounts}@example.com`;
  const userId = cloud.addUser(email);
  const rest = await signedInClient(cloud, email);
  const ids: Record<string, string> = {};
  for (const [name, pinned] of Object.entries(customers)) {
    const row = { ...customerRow(userId, undefined, name), is_pinned: pinned };
    const { error } = await rest.from("customers").upsert(row, { onConflict: "id" });
    if (error) throw error;
    ids[name] = row.id;
  }
  return { email, userId, rest, customers: ids };
}

async function rows(account: Account, table: "sessions" | "active_timer_states") {
  const { data, error } = await account.rest.from(table).select("*").eq("owner_user_id", account.userId);
  if (error) throw error;
  return data as Record<string, unknown>[];
}

/** The panel opened in a fresh profile, through the sign-in page it redirects to. */
async function signIn(account: Account, context?: BrowserContext): Promise<Page> {
  context ??= await browser.newContext({ viewport: { width: 420, height: 760 } });
  const page = await context.newPage();
  await page.goto(`${cloud.url}/desktop/`);
  await page.waitForURL(/\/login\/\?next=%2Fdesktop%2F$/);
  await page.getByLabel("Email").fill(account.email);
  // The account already signed in once (to seed the cloud): wait for the newer code.
  const earlier = cloud.signInCode(account.email);
  await page.getByRole("button", { name: "Send sign-in code" }).click();
  await expect.poll(() => cloud.signInCode(account.email)).not.toBe(earlier);
  await page.getByLabel("Code").fill(cloud.signInCode(account.email));
  await page.getByRole("button", { name: "Verify code" }).click();
  await page.waitForURL(`${cloud.url}/desktop/`);
  await panel(page).waitFor();
  return page;
}

const panel = (page: Page) => page.getByRole("region", { name: "Desktop timer" });
const pinnedRows = (page: Page) => page.getByRole("region", { name: "Pinned customers" }).getByRole("listitem");
const digits = (page: Page) => page.getByRole("timer", { name: "Elapsed time" });
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const badge = (page: Page) => page.getByText(/^(Running|Paused|Stopped)$/).first();

/** The accessible names of the controls the Tab key reaches, in order. */
async function focusOrder(page: Page): Promise<string[]> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const names: string[] = [];
  for (;;) {
    await page.keyboard.press("Tab");
    const name = await page.evaluate(() => {
      const focused = document.activeElement;
      if (!focused || focused === document.body) return null;
      const shown = focused.cloneNode(true) as Element;
      for (const hidden of shown.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
      return focused.getAttribute("aria-label") ?? shown.textContent?.trim() ?? "";
    });
    if (name === null || names.includes(name)) return names;
    names.push(name);
  }
}

async function screenshot(page: Page, name: string) {
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: resolve(ARTIFACTS, `desktop-panel-${name}.png`), fullPage: true });
}

it("tracks time from the panel and keeps the cloud in step", async () => {
  const account = await newAccount({ Acme: true, "Beta Studio": true, Gamma: false });
  const page = await signIn(account);
  expect(await page.title()).toBe(TITLE);

  // Idle: nothing to pause or stop, and only the pinned customers offered.
  await expect.poll(() => pinnedRows(page).allTextContents()).toEqual(["ACAcmeEUR", "BSBeta StudioEUR"]);
  expect(await digits(page).textContent()).toBe("00:00:00");
  expect(await badge(page).textContent()).toBe("Stopped");
  expect(await page.getByText("No active customer").isVisible()).toBe(true);
  const description = page.getByRole("textbox", { name: "Session description" });
  expect(await description.isDisabled()).toBe(true);
  expect(await description.getAttribute("placeholder")).toBe("Select a customer to start tracking.");
  expect(await button(page, "Pause").isDisabled()).toBe(true);
  expect(await button(page, "Stop").isDisabled()).toBe(true);
  await screenshot(page, "idle");

  await button(page, "Acme").click();
  await expect.poll(() => badge(page).textContent()).toBe("Running");
  await expect.poll(() => digits(page).textContent(), { timeout: 5000 }).not.toBe("00:00:00");
  await description.fill("Quarterly report");
  await expect.poll(async () => (await rows(account, "active_timer_states"))[0]?.state, { timeout: 10_000 }).toMatchObject({
    kind: "running",
    customerId: account.customers.Acme,
    description: "Quarterly report",
  });
  await screenshot(page, "running");
  expect(await focusOrder(page)).toEqual(["Open dashboard", "Log out", "Session description", "Pause", "Stop", "Acme", "Pause Acme", "Beta Studio"]);

  await button(page, "Pause").click();
  await expect.poll(() => badge(page).textContent()).toBe("Paused");
  const frozen = await digits(page).textContent();
  await page.waitForTimeout(1500);
  expect(await digits(page).textContent()).toBe(frozen);
  // Clicking the paused customer's row leaves it paused.
  await button(page, "Acme").click();
  expect(await badge(page).textContent()).toBe("Paused");
  await screenshot(page, "paused");

  await button(page, "Resume Acme").click();
  await expect.poll(() => badge(page).textContent()).toBe("Running");
  await button(page, "Beta Studio").click();
  await expect.poll(() => panel(page).getByText("Beta Studio", { exact: true }).count()).toBe(2);
  await button(page, "Stop").click();
  await expect.poll(() => badge(page).textContent()).toBe("Stopped");

  await expect.poll(async () => (await rows(account, "active_timer_states"))[0]?.state, { timeout: 10_000 }).toEqual({ kind: "idle" });
  const sessions = (await rows(account, "sessions")).sort((a, b) => String(a.started_at).localeCompare(String(b.started_at)));
  expect(sessions.map((session) => [session.customer_id, session.description, session.source])).toEqual([
    [account.customers.Acme, "Quarterly report", "timer"],
    [account.customers["Beta Studio"], "", "timer"],
  ]);
  await page.context().close();
});

it("shows a timer started elsewhere, including one on a customer that is not pinned", async () => {
  const account = await newAccount({ Acme: true, Gamma: false });
  const page = await signIn(account);
  const now = new Date().toISOString();
  const { error } = await account.rest.from("active_timer_states").upsert(
    {
      owner_user_id: account.userId,
      state: { kind: "running", customerId: account.customers.Gamma, startedAt: now, description: "", hourlyRateSnapshot: 85.5, currencySnapshot: "EUR", clientCreatedId: crypto.randomUUID() },
      updated_at: now,
    },
    { onConflict: "owner_user_id" },
  );
  if (error) throw error;
  await expect.poll(() => badge(page).textContent(), { timeout: 10_000 }).toBe("Running");
  await panel(page).getByText("Gamma", { exact: true }).waitFor();
  expect(await pinnedRows(page).allTextContents()).toEqual(["ACAcmeEUR"]);
  await page.context().close();
});

/** A stand-in for the desktop shell: its bridge object on every page, each call recorded here. */
async function shellContext(calls: { command: string; args: Record<string, unknown> }[]) {
  const context = await browser.newContext({ viewport: { width: 420, height: 760 } });
  await context.exposeFunction("recordShellCall", (command: string, args: string) => {
    calls.push({ command, args: JSON.parse(args) });
    return command.endsWith("notification_permission") ? "granted" : null;
  });
  await context.addInitScript(() => {
    const record = (window as unknown as { recordShellCall(command: string, args: string): Promise<unknown> }).recordShellCall;
    Object.assign(window, { __SHELL_INTERNALS__: { invoke: (command: string, args?: unknown) => record(command, JSON.stringify(args ?? {})) } });
  });
  return context;
}

// The exact scripts the shell evaluates in the page.
const trayActionScript = (detail: string) => `window.dispatchEvent(new CustomEvent('bw-tray-action', { detail: ${detail} }));`;
const idleSignalScript = (type: string, occurredAt: number) =>
  `window.dispatchEvent(new CustomEvent('bw-system-idle-signal', { detail: { type: ${JSON.stringify(type)}, occurredAt: ${occurredAt} } }));`;

it("keeps the shell's tray in step, follows its menu and clears the tray on sign-out", async () => {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const account = await newAccount({ Acme: true, Beta: false });
  const page = await signIn(account, await shellContext(calls));
  const trayStates = () => calls.filter((call) => call.command === "set_tray_state").map((call) => call.args.state as Record<string, unknown>);

  await expect.poll(() => trayStates().at(-1)).toMatchObject({
    timerKind: "idle",
    customers: [
      { id: account.customers.Acme, name: "Acme", isPinned: true },
      { id: account.customers.Beta, name: "Beta", isPinned: false },
    ],
    reminder: { enabled: true, systemNotifications: false, notificationPermission: "granted", afterMinutes: 10, repeatMinutes: 30 },
  });

  await page.evaluate(trayActionScript(JSON.stringify({ type: "select-customer", customerId: account.customers.Beta })));
  await expect.poll(() => trayStates().at(-1)).toMatchObject({ timerKind: "running", activeCustomerId: account.customers.Beta, accumulatedMs: 0 });
  expect(await badge(page).textContent()).toBe("Running");

  await page.evaluate(trayActionScript(`{"type":"pause"}`));
  await expect.poll(() => badge(page).textContent()).toBe("Paused");
  expect(trayStates().at(-1)).toMatchObject({ timerKind: "paused", activeCustomerId: account.customers.Beta });
  await page.evaluate(trayActionScript(`{"type":"resume"}`));
  await expect.poll(() => trayStates().at(-1)?.timerKind).toBe("running");

  // The shell saw the computer asleep from a second ago: the session ends there.
  await page.waitForTimeout(2000);
  const asleepAt = Date.now() - 1000;
  await page.evaluate(idleSignalScript("heartbeat-gap", asleepAt));
  await expect.poll(() => badge(page).textContent()).toBe("Stopped");
  // The stop is provisional: the notice offers the choice once the stop is written.
  await page.getByText(/^Away since .* \(0 min\), timer stopped at /).waitFor();
  await page.getByText("Heartbeat gap", { exact: true }).waitFor();
  await expect.poll(async () => (await rows(account, "sessions")).map((session) => Date.parse(String(session.ended_at))), { timeout: 10_000 }).toEqual([asleepAt]);
  const stopped = (await rows(account, "sessions"))[0];

  // Keeping the away time takes the closed session back and runs the same timer on.
  await page.getByRole("button", { name: "Keep away time" }).click();
  await expect.poll(() => badge(page).textContent()).toBe("Running");
  await expect.poll(async () => (await rows(account, "sessions")).map((session) => session.deleted_at !== null), { timeout: 10_000 }).toEqual([true]);
  // The local choice shows before its push lands: wait for the cloud's row.
  await expect
    .poll(async () => (await rows(account, "active_timer_states"))[0], { timeout: 10_000 })
    .toMatchObject({ state: { kind: "running", clientCreatedId: stopped.client_created_id }, away: null });

  // Stopped for good, the one session spans the whole time, the away time included.
  await page.evaluate(trayActionScript(`{"type":"stop"}`));
  await expect
    .poll(async () => (await rows(account, "sessions")).map((session) => [session.id, session.started_at, session.deleted_at, Date.parse(String(session.ended_at)) > asleepAt]), { timeout: 10_000 })
    .toEqual([[stopped.id, stopped.started_at, null, true]]);

  await page.evaluate(trayActionScript(`{"type":"select-customer","customerId":"someone-else"}`));
  await page.evaluate(trayActionScript(`{"type":"select-customer","customerId":"${account.customers.Acme}"}`));
  await expect.poll(() => trayStates().at(-1)).toMatchObject({ timerKind: "running", activeCustomerId: account.customers.Acme });

  // The shell never invoked a command the page does not know, nor a web notification.
  expect(new Set(calls.map((call) => call.command))).toEqual(new Set(["set_tray_state", "notification_permission", "set_global_shortcuts"]));

  await page.evaluate(trayActionScript(`{"type":"logout"}`));
  await page.waitForURL(`${cloud.url}/login/`);
  expect(trayStates().at(-1)).toEqual({
    timerKind: "idle",
    customers: [],
    activeCustomerId: null,
    startedAtMs: null,
    accumulatedMs: 0,
    idleThresholdMinutes: 10,
    inputIdle: false,
    awayPending: false,
    reminder: { enabled: false, systemNotifications: false, notificationPermission: "granted", afterMinutes: 10, repeatMinutes: 30 },
  });
  await page.context().close();
});

it("stops a timer whose page was suspended, and reminds when no timer runs", async () => {
  const account = await newAccount({ Acme: true });
  const context = await browser.newContext({ viewport: { width: 420, height: 760 } });
  await context.clock.install();
  const page = await signIn(account, context);

  await button(page, "Acme").click();
  await expect.poll(() => badge(page).textContent()).toBe("Running");
  const startedAt = await page.evaluate(() => Date.now());
  // Eleven minutes without a heartbeat: the timer stops where the page last ran.
  await context.clock.fastForward("11:00");
  await expect.poll(() => badge(page).textContent()).toBe("Stopped");
  // The hidden tab's gap waits for the user's choice like any other absence.
  await page.getByText(/^Away since .* \(11 min\), timer stopped at /).waitFor();
  await page.getByText("Heartbeat gap", { exact: true }).waitFor();
  await expect.poll(async () => (await rows(account, "sessions")).length, { timeout: 10_000 }).toBe(1);
  const [session] = await rows(account, "sessions");
  expect(Date.parse(String(session.ended_at)) - startedAt).toBeLessThan(60_000);

  expect(await page.getByText("No timer is running. Start one if you are working.").count()).toBe(0);
  await context.clock.fastForward("10:00");
  const banner = page.getByText("No timer is running. Start one if you are working.");
  await banner.waitFor();
  expect(await button(page, "Choose customer").isVisible()).toBe(true);
  expect(await button(page, "Enable notifications").isVisible()).toBe(true);
  await screenshot(page, "reminder");
  await button(page, "Dismiss timer reminder").click();
  expect(await banner.count()).toBe(0);
  await context.clock.fastForward("30:00");
  await banner.waitFor();
  await button(page, "Choose customer").click();
  await page.waitForURL(`${cloud.url}/app/`);
  await context.close();
});
