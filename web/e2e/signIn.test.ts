import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { build, type Plugin } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { latestMail, signedInClient } from "../../cloud/tests/cloud";
import { launchBrowser, signInWithCode, startPagesCloud, type PagesCloud } from "./harness";

const webDir = resolve(import.meta.dirname, "..");
const realShellRuntime = join(webDir, "core", "bridge", "shellRuntime.ts");
const shellExportRuntime = join(webDir, "e2e", "fixtures", "shellExport", "shellRuntime.ts");
const artifacts = join(webDir, "e2e", "artifacts");

const EMAIL = "ada@example.com";
const SHELL_SESSION_KEY = "bw-time-tracker-auth:17cvc3s";
const LOCAL_DATABASE = "brakwell-time-tracker:17cvc3s";

/** Builds the pages with the shell check answering yes, as in the shell's static export. */
async function buildShellExport(outDir: string): Promise<void> {
  const asShellExport: Plugin = {
    name: "as-shell-static-export",
    enforce: "pre",
    async resolveId(source, importer, options) {
      if (!source.includes("shellRuntime") || importer === shellExportRuntime) return null;
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      return resolved?.id === realShellRuntime ? shellExportRuntime : null;
    },
  };
  await build({
    configFile: join(webDir, "vite.config.ts"),
    logLevel: "warn",
    plugins: [asShellExport],
    build: { outDir, emptyOutDir: true },
  });
}

interface Variant {
  name: string;
  cloud: PagesCloud;
  /** The pages' origin: the host the cloud's mailed links lead to (localhost), as the code verifier lives per origin. */
  site: string;
  newContext(): Promise<BrowserContext>;
}

let browser: Awaited<ReturnType<typeof launchBrowser>>;
let shellExportDir: string;
const variants: Record<"browser" | "shell", Variant> = {} as never;

beforeAll(async () => {
  shellExportDir = await mkdtemp(join(tmpdir(), "zentimo-shell-export-"));
  const [launched, browserCloud, shellCloud] = await Promise.all([
    launchBrowser(),
    startPagesCloud(),
    buildShellExport(shellExportDir).then(() => startPagesCloud({ pages: shellExportDir })),
  ]);
  browser = launched;
  for (const [name, cloud] of [["browser", browserCloud], ["shell", shellCloud]] as const) {
    cloud.addUser(EMAIL);
    variants[name] = {
      name,
      cloud,
      site: cloud.url.replace("127.0.0.1", "localhost"),
      async newContext() {
        const context = await browser.newContext();
        // The shell injects its bridge into every page.
        if (name === "shell") await context.addInitScript(() => Object.assign(window, { __SHELL_INTERNALS__: { invoke: async () => null } }));
        return context;
      },
    };
  }
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await Promise.all(Object.values(variants).map((variant) => variant.cloud.close()));
  if (shellExportDir) await rm(shellExportDir, { recursive: true, force: true });
});

/** Opens a guarded page with nobody signed in and follows the gate to the login page. */
async function openSignedOut(page: Page, variant: Variant, start: string, loginPath: string) {
  await page.goto(variant.site + start);
  await page.waitForURL(variant.site + loginPath);
  expect(await page.title()).toBe("Account access | Zentimo");
}

async function requestCode(page: Page, email = EMAIL) {
  await page.getByLabel("Email").fill(email);
  await page.getByRole("button", { name: "Send sign-in code" }).click();
}

const codeRequested = (page: Page) =>
  expect.poll(() => page.getByRole("status").textContent()).toBe("Enter the sign-in code from your email.");

/** Resolves once the cloud confirmed a signed-in user; call before the step that signs in. */
function userConfirmed(page: Page) {
  const confirmed = page.waitForResponse((response) => response.url().endsWith("/auth/v1/user") && response.status() === 200);
  confirmed.catch(() => {}); // reported where it is awaited, if the test gets that far
  return confirmed;
}

/** Enters the code from the cloud's mailbox; resolves once a guarded page confirmed the user. */
async function enterMailedCode(page: Page, variant: Variant) {
  await page.getByLabel("Code").fill(variant.cloud.signInCode(EMAIL));
  const confirmed = userConfirmed(page);
  await page.getByRole("button", { name: "Verify code" }).click();
  return { confirmed };
}

/** Waits until the guarded page shows its body rather than the gate's status. */
function gateOpened(page: Page) {
  return page.waitForFunction(() => {
    const root = document.getElementById("root");
    return !!root?.firstElementChild && !/^(Loading|Redirecting to sign in)\.\.\.$/.test(root.textContent ?? "");
  });
}

async function expectSignedInAt(page: Page, variant: Variant, path: string, confirmed: Promise<unknown>) {
  await page.waitForURL(variant.site + path);
  await confirmed;
  await gateOpened(page);
  expect(page.url()).toBe(variant.site + path);
}

/** Where the session landed: cookies in a browser, local storage in the shell. */
async function expectSessionStoredBy(context: BrowserContext, page: Page, variant: Variant) {
  const sessionCookie = (await context.cookies()).find((cookie) => cookie.name === "sb-localhost-auth-token");
  const stored = await page.evaluate((key) => localStorage.getItem(key), SHELL_SESSION_KEY);
  if (variant.name === "shell") {
    expect(sessionCookie).toBeUndefined();
    expect(JSON.parse(stored!)).toMatchObject({ user: { email: EMAIL } });
  } else {
    const session = JSON.parse(Buffer.from(sessionCookie!.value.replace(/^base64-/, ""), "base64url").toString());
    expect(session).toMatchObject({ user: { email: EMAIL } });
    expect(stored).toBeNull();
  }
}

describe.each([
  ["browser", "/desktop/", "/login/?next=%2Fdesktop%2F", "/desktop/"],
  ["browser", "/", "/login/?next=%2F", "/app/"],
  ["browser", "/app/", "/login/?next=%2F", "/app/"],
  ["shell", "/", "/login/?next=%2F", "/desktop/"],
] as const)("in the %s variant, sign-in starting at %s", (variantName, start, loginPath, landing) => {
  it(`with the mailed code lands on ${landing}`, async () => {
    const variant = variants[variantName];
    const context = await variant.newContext();
    const page = await context.newPage();
    await openSignedOut(page, variant, start, loginPath);
    await page.getByRole("button", { name: "Send sign-in code" }).waitFor();
    await page.screenshot({ path: join(artifacts, `login-${variantName}.png`) });

    await requestCode(page);
    await codeRequested(page);
    await page.screenshot({ path: join(artifacts, `login-${variantName}-code-sent.png`) });
    const { confirmed } = await enterMailedCode(page, variant);

    await expectSignedInAt(page, variant, landing, confirmed);
    await expectSessionStoredBy(context, page, variant);
    await context.close();
  });

  it(`with the mailed link lands on ${landing} through /auth/callback/`, async () => {
    const variant = variants[variantName];
    const context = await variant.newContext();
    const page = await context.newPage();
    await openSignedOut(page, variant, start, loginPath);

    await requestCode(page);
    await codeRequested(page);
    const link = latestMail(variant.cloud.dataDir, EMAIL).link!;
    expect(link).toMatch(new RegExp(`^${variant.site}/auth/callback/\\?code=[A-Za-z0-9_-]+$`));

    const exchanged = page.waitForResponse((response) => response.url().includes("/auth/v1/token?grant_type=pkce"));
    const confirmed = userConfirmed(page);
    await page.goto(link);
    expect((await exchanged).status()).toBe(200);
    await expectSignedInAt(page, variant, landing, confirmed);
    await expectSessionStoredBy(context, page, variant);
    await context.close();
  });
});

it("opens a guarded page for the stored session while the cloud cannot be reached", async () => {
  const variant = variants.browser;
  const context = await variant.newContext();
  const page = await context.newPage();
  await openSignedOut(page, variant, "/app/", "/login/?next=%2F");
  await requestCode(page);
  await codeRequested(page);
  await expectSignedInAt(page, variant, "/app/", (await enterMailedCode(page, variant)).confirmed);

  await page.route("**/auth/v1/user", (route) => route.abort("internetdisconnected"));
  const lookupFailed = page.waitForEvent("requestfailed", (request) => request.url().endsWith("/auth/v1/user"));
  await page.reload();
  await lookupFailed;
  await gateOpened(page);
  expect(page.url()).toBe(`${variant.site}/app/`);
  await context.close();
});

describe("refusals", () => {
  it("shows the messages for an unknown address and a wrong code", async () => {
    const { site, cloud } = variants.browser;
    // The size of the desktop shell's compact window.
    const context = await browser.newContext({ viewport: { width: 420, height: 760 } });
    const page = await context.newPage();
    await page.goto(`${site}/login/`);
    await page.getByRole("button", { name: "Send sign-in code" }).waitFor();
    await page.screenshot({ path: join(artifacts, "login-compact.png") });

    await requestCode(page, "nobody@example.com");
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Unable to send sign-in code.");
    expect(await page.getByLabel("Code").count()).toBe(0);
    await page.screenshot({ path: join(artifacts, "login-unknown-address.png") });

    await requestCode(page);
    await codeRequested(page);
    const wrong = String((Number(cloud.signInCode(EMAIL)) + 1) % 1_000_000).padStart(6, "0");
    await page.getByLabel("Code").fill(wrong);
    // zentimo-cloud has no review route: it answers 404 there, and the fallback declines.
    const review = page.waitForResponse((response) => response.url().endsWith("/api/auth/app-review/session"));
    await page.getByRole("button", { name: "Verify code" }).click();
    expect((await review).status()).toBe(404);
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("That code is wrong or has expired.");
    expect(page.url()).toBe(`${site}/login/`);
    expect(await page.getByRole("button", { name: "Verify code" }).isEnabled()).toBe(true);
    await page.getByText("About Zentimo").click();
    await page.screenshot({ path: join(artifacts, "login-wrong-code.png"), fullPage: true });
    await context.close();
  });

  it("offers a new code after the interval, a different e-mail and Back without leaving the page", async () => {
    // This cloud sends a new code at any time; the page waits its usual minute, on a clock the test moves.
    const cloud = await startPagesCloud({ args: ["--code-resend-interval", "0"] });
    const screens = process.env.ZENTIMO_SCREENS_DIR;
    try {
      cloud.addUser(EMAIL);
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      await context.clock.install();
      const page = await context.newPage();
      await page.goto(`${cloud.url}/app/`);
      await page.waitForURL(`${cloud.url}/login/?next=%2F`);
      const focused = () => page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.labels?.[0]?.textContent);
      const resend = page.getByRole("button", { name: /^Send a new code/ });

      await requestCode(page);
      await codeRequested(page);
      expect(await focused()).toBe("Code");
      expect(await resend.textContent()).toBe("Send a new code (60 s)");
      expect(await resend.isDisabled()).toBe(true);
      if (screens) {
        await page.screenshot({ path: join(screens, "signin-code-1280.png") });
        await page.setViewportSize({ width: 390, height: 844 });
        await page.screenshot({ path: join(screens, "signin-code-390.png") });
      }
      await page.clock.fastForward("01:00");
      await expect.poll(() => resend.textContent()).toBe("Send a new code");
      await resend.click();
      await expect.poll(() => resend.textContent()).toBe("Send a new code (60 s)");
      expect(await page.getByRole("alert").count()).toBe(0);

      await page.getByRole("button", { name: "Use a different e-mail" }).click();
      await page.getByRole("button", { name: "Send sign-in code" }).waitFor();
      expect(await page.getByLabel("Code").count()).toBe(0);
      expect(await focused()).toBe("Email");

      await requestCode(page);
      await codeRequested(page);
      await page.goBack();
      await page.getByRole("button", { name: "Send sign-in code" }).waitFor();
      expect(page.url()).toBe(`${cloud.url}/login/?next=%2F`);

      await requestCode(page);
      await codeRequested(page);
      await page.getByLabel("Code").fill(cloud.signInCode(EMAIL));
      await page.getByRole("button", { name: "Verify code" }).click();
      await page.waitForURL(`${cloud.url}/app/`);
      await context.close();
    } finally {
      await cloud.close();
    }
  });

  it("sends a callback without a usable code, and the password reset, to the login page", async () => {
    const { site } = variants.browser;
    const context = await browser.newContext();
    const page = await context.newPage();
    for (const path of ["/auth/callback/", "/auth/callback/?code=not-issued", "/auth/reset-password/"]) {
      await page.goto(site + path);
      await page.waitForURL(`${site}/login/`);
    }
    await context.close();
  });
});

it("shows the static sign-in pages as described", async () => {
  const { site } = variants.browser;
  // The callback's notice is in its HTML, before any script runs.
  expect(await (await fetch(`${site}/auth/callback/`)).text()).toContain("Signing you in...");

  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${site}/auth/captcha/`);
  await expect.poll(() => page.getByRole("heading").textContent()).toBe("CAPTCHA is disabled");
  expect(await page.getByText("Security check").count()).toBe(1);
  expect(await page.getByText("Email-code sign-in is currently available without a security challenge.").count()).toBe(1);
  await page.screenshot({ path: join(artifacts, "captcha.png") });
  await context.close();
});

/** This device's timer record and the changes waiting for the cloud, as the page's store holds them. */
const localRecords = (page: Page) =>
  page.evaluate(async (name) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open(name);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const all = (store: string) =>
      new Promise<Record<string, unknown>[]>((resolve, reject) => {
        const request = db.transaction(store).objectStore(store).getAll();
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    const [timers, queued] = [await all("timerState"), await all("syncQueue")];
    db.close();
    return { timers: timers.map((row) => row.state), queued: queued.map(({ id, recordType, payload }) => ({ id, recordType, payload })) };
  }, LOCAL_DATABASE);

async function signedInAtApp(page: Page, variant: Variant) {
  await openSignedOut(page, variant, "/app/", "/login/?next=%2F");
  await requestCode(page);
  await codeRequested(page);
  await expectSignedInAt(page, variant, "/app/", (await enterMailedCode(page, variant)).confirmed);
}

/** Adds a customer on the dashboard and waits until the cloud has it; answers the timer region. */
async function addCustomerAtApp(page: Page, name: string) {
  await page.getByRole("button", { name: "Expand customer management" }).click();
  await page.getByLabel("Customer name").fill(name);
  await page.getByLabel("Hourly rate").fill("90");
  await page.getByLabel("Currency").fill("EUR");
  await page.getByRole("button", { name: "Add Customer" }).click();
  const timer = page.getByRole("region", { name: "Timer" });
  await timer.getByRole("button", { name, exact: true }).waitFor();
  await expect.poll(async () => (await localRecords(page)).queued).toEqual([]);
  return timer;
}

describe("sign-out", () => {
  const logOut = (page: Page) => page.locator("button:visible", { hasText: "Log out" }).first().click();

  it("with the cloud out of reach goes to sign-in on the first Log out, the running timer kept on this device", async () => {
    const variant = variants.browser;
    const context = await variant.newContext();
    const page = await context.newPage();
    await signedInAtApp(page, variant);
    const timer = await addCustomerAtApp(page, "Offline Studio");

    // The timer starts with the cloud already gone: its only record is on this device, queued.
    await page.route("**/auth/v1/**", (route) => route.abort("internetdisconnected"));
    await page.route("**/rest/v1/**", (route) => route.abort("internetdisconnected"));
    await timer.getByRole("button", { name: "Offline Studio", exact: true }).click();
    await timer.getByRole("button", { name: "Pause Offline Studio" }).waitFor();
    const running = await localRecords(page);
    expect(running.timers).toEqual([expect.objectContaining({ kind: "running" })]);
    expect(running.queued).toEqual(
      expect.arrayContaining([expect.objectContaining({ recordType: "activeTimerState", payload: expect.objectContaining({ state: running.timers[0] }) })]),
    );

    await logOut(page);
    await page.waitForURL(`${variant.site}/login/`);
    expect(await page.title()).toBe("Account access | Zentimo");
    expect((await context.cookies()).find((cookie) => cookie.name === "sb-localhost-auth-token")).toBeUndefined();
    expect(await localRecords(page)).toEqual(running);

    // The cloud back, signing in again shows the same timer running and sends what waited.
    await page.unrouteAll();
    await signInWithCode(page, variant.cloud, EMAIL);
    await page.waitForURL(`${variant.site}/app/`);
    await timer.getByRole("button", { name: "Pause Offline Studio" }).waitFor();
    await expect.poll(async () => (await localRecords(page)).queued).toEqual([]);
    expect((await localRecords(page)).timers).toEqual(running.timers);
    const cloud = await signedInClient(variant.cloud, EMAIL);
    expect((await cloud.from("active_timer_states").select("state")).data).toEqual([{ state: running.timers[0] }]);
    await context.close();
  });

  it("in another tab leads this one to sign-in instead of a sync error", async () => {
    const variant = variants.browser;
    const context = await variant.newContext();
    const page = await context.newPage();
    await signedInAtApp(page, variant);
    const other = await context.newPage();
    await other.goto(`${variant.site}/app/`);
    await gateOpened(other);
    await logOut(other);
    await other.waitForURL(`${variant.site}/login/`);
    await page.waitForURL(/\/login\//);
    expect(await page.title()).toBe("Account access | Zentimo");
    await context.close();
  });
});

describe("a 401 from the cloud", () => {
  const cloudTimer = async (cloud: PagesCloud) =>
    (await (await signedInClient(cloud, EMAIL)).from("active_timer_states").select("state")).data;

  it("for a session ended on another device leads to sign-in, and what waited in the queue reaches the cloud after signing in again", async () => {
    const variant = variants.browser;
    const context = await variant.newContext();
    const page = await context.newPage();
    await signedInAtApp(page, variant);
    const timer = await addCustomerAtApp(page, "Elsewhere Studio");
    await page.route("**/rest/v1/**", (route) => route.abort("internetdisconnected"));
    await timer.getByRole("button", { name: "Elsewhere Studio", exact: true }).click();
    await timer.getByRole("button", { name: "Pause Elsewhere Studio" }).waitFor();
    const queued = await localRecords(page);
    // (A timer left running by an earlier test is switched from: its session is queued too.)
    expect(queued.queued).toEqual(
      expect.arrayContaining([expect.objectContaining({ recordType: "activeTimerState", payload: expect.objectContaining({ state: queued.timers[0] }) })]),
    );

    // Another device ends every other session of this account; the page learns it from the cloud's
    // answer to its next push.
    const other = await signedInClient(variant.cloud, EMAIL);
    expect((await other.auth.signOut({ scope: "others" })).error).toBeNull();
    const refusals: unknown[] = [];
    await page.unrouteAll();
    await page.route("**/rest/v1/**", async (route) => {
      const response = await route.fetch();
      if (response.status() === 401) refusals.push((await response.json()).code);
      await route.fulfill({ response });
    });
    await page.waitForURL(`${variant.site}/login/?next=%2F`);
    expect(refusals).toContain("PGRST301");
    expect(await localRecords(page)).toEqual(queued);
    await page.unrouteAll();

    await signInWithCode(page, variant.cloud, EMAIL);
    await page.waitForURL(`${variant.site}/app/`);
    await timer.getByRole("button", { name: "Pause Elsewhere Studio" }).waitFor();
    await expect.poll(async () => (await localRecords(page)).queued).toEqual([]);
    expect(await cloudTimer(variant.cloud)).toEqual([{ state: queued.timers[0] }]);
    await context.close();
  });

  it("for an access token that merely expired refreshes it, and the sync goes on", async () => {
    // The page's clock runs ten minutes behind the cloud's, so the client keeps sending its access
    // token after the cloud's 10 s lifetime, and the cloud answers "JWT expired".
    const cloud = await startPagesCloud({ args: ["--token-lifetime", "10"] });
    try {
      cloud.addUser(EMAIL);
      const variant: Variant = { ...variants.browser, cloud, site: cloud.url.replace("127.0.0.1", "localhost") };
      const context = await variant.newContext();
      await context.clock.install({ time: Date.now() - 10 * 60_000 });
      const page = await context.newPage();
      await signedInAtApp(page, variant);
      const timer = await addCustomerAtApp(page, "Expiry Studio");
      const expired = page.waitForResponse((response) => response.url().includes("/rest/v1/") && response.status() === 401, { timeout: 30_000 });
      const refreshed = page.waitForResponse((response) => response.url().endsWith("/auth/v1/token?grant_type=refresh_token"), { timeout: 30_000 });
      expect(await (await expired).json()).toMatchObject({ code: "PGRST303" });
      expect((await refreshed).status()).toBe(200);

      await timer.getByRole("button", { name: "Expiry Studio", exact: true }).click();
      await timer.getByRole("button", { name: "Pause Expiry Studio" }).waitFor();
      await expect.poll(async () => (await localRecords(page)).queued, { timeout: 15_000 }).toEqual([]);
      const { timers } = await localRecords(page);
      expect(await cloudTimer(cloud)).toEqual([{ state: timers[0] }]);
      expect(page.url()).toBe(`${variant.site}/app/`);
      expect(await page.getByText("Sync error").count()).toBe(0);
      await context.close();
    } finally {
      await cloud.close();
    }
  }, 120_000);
});
