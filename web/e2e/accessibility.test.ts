// Every screen checked by axe-core in Chromium, as a new user meets it: sign-in in both steps, the
// dashboard idle, running and with customer management open, the maximised customer dialog, the
// delete prompt, the desktop panel idle and running, and the dashboard on a phone. No serious or
// critical finding is allowed, and each screen has one top-level heading. Tabbing through the
// screens, every control's focus ring reaches 3:1 against what it is drawn on.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { AxeBuilder } from "@axe-core/playwright";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInClient } from "../../cloud/tests/cloud";
import { cloudRows } from "./cloudRows";
import { contrastRatio, type Rgba } from "./contrast";
import { launchBrowser, startPagesCloud, type PagesCloud } from "./harness";

const EMAIL = "ada@example.com";
const screens = process.env.ZENTIMO_SCREENS_DIR;

let cloud: PagesCloud;
let browser: Browser;
let context: BrowserContext;
let page: Page;

/** Three customers in two currencies, two of them pinned, one archived, and two sessions early today (UTC, the page's zone). */
async function seed(owner: string) {
  const device = await signedInClient(cloud, EMAIL);
  const at = new Date().toISOString();
  const { customer, session: row } = cloudRows(owner, at);
  const blue = customer("Blue Yonder", 120, "USD", true);
  const acme = customer("Acme", 80, "EUR", true);
  const globex = customer("Globex Corporation International", 90, "USD", false);
  const initech = { ...customer("Initech", 70, "USD", false), is_active: false, deleted_at: at };
  const midnight = Date.now() - (Date.now() % 86_400_000);
  const minute = (offset: number) => new Date(midnight + offset * 60_000).toISOString();
  const session = (of: typeof blue, fromMinute: number, minutes: number, description: string) =>
    row(of, minute(fromMinute), minute(fromMinute + minutes), description);
  expect((await device.from("customers").upsert([blue, acme, globex, initech])).error).toBeNull();
  expect((await device.from("sessions").upsert([session(blue, 10, 120, "Roadmap workshop"), session(acme, 140, 60, "")])).error).toBeNull();
}

beforeAll(async () => {
  [cloud, browser] = await Promise.all([startPagesCloud(), launchBrowser()]);
  await seed(cloud.addUser(EMAIL));
  context = await browser.newContext({ locale: "en-GB", timezoneId: "UTC", viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(15_000);
  if (screens) await mkdir(screens, { recursive: true });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

/**
 * axe-core's serious and critical findings and a missing top-level heading, one line per element:
 * rule, impact, where, why. Whether a control's name holds its visible text is checked too, though
 * axe leaves that rule off by default: tests and voice control find controls by what they show.
 */
async function findings(on: Page = page): Promise<string[]> {
  const { violations } = await new AxeBuilder({ page: on }).options({ rules: { "label-content-name-mismatch": { enabled: true } } }).analyze();
  return violations
    .filter(({ id, impact }) => impact === "serious" || impact === "critical" || id === "page-has-heading-one")
    .flatMap(({ id, impact, nodes }) => nodes.map(({ target, failureSummary }) => `${id} (${impact}) at ${target.join(" ")}: ${failureSummary?.split("\n").slice(1).join(" ").trim()}`));
}

async function shot(name: string, on: Page = page) {
  if (screens) await on.screenshot({ path: join(screens, `${name}.png`), fullPage: true, animations: "disabled" });
}

interface FocusStop {
  name: string;
  /** The ring's colour; null when the control shows none. "auto" is the browser's own two-tone ring. */
  ring: Rgba | "auto" | null;
  /** What the ring is drawn on: one colour, or each stop of a gradient. */
  backgrounds: Rgba[];
}

/**
 * The focused control's ring and what lies behind it, every colour resolved to RGBA by a canvas;
 * read once the control's transitions have ended (a ring's colour fades in with the button's).
 */
async function focusStop(): Promise<FocusStop | null> {
  const element = document.activeElement as HTMLElement | null;
  if (!element || element === document.body) return null;
  await Promise.all(element.getAnimations().map((animation) => animation.finished.catch(() => undefined)));
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const context = canvas.getContext("2d", { willReadFrequently: true })!;
  const rgba = (colour: string): Rgba => {
    context.clearRect(0, 0, 1, 1);
    context.fillStyle = colour;
    context.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const colours = (text: string) => text.match(/(?:rgba?|oklch|oklab|lab|lch|color)\([^)]*\)|#[0-9a-f]{3,8}\b/gi) ?? [];

  const style = getComputedStyle(element);
  let ring: FocusStop["ring"] = null;
  if (style.outlineStyle === "auto") ring = "auto";
  else if (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) ring = rgba(style.outlineColor);
  else {
    // A box-shadow ring: no blur, a spread; its colour comes first in the computed value.
    for (const shadow of style.boxShadow.split(/,(?![^(]*\))/)) {
      const colour = colours(shadow)[0];
      const lengths = shadow.replace(colour ?? "", "").trim().split(/\s+/).map(parseFloat);
      if (colour && lengths[2] === 0 && lengths[3] > 0 && rgba(colour)[3] > 0) ring = rgba(colour);
    }
  }

  // The layers behind the control, innermost first, down to the first opaque colour or gradient.
  const layers: Rgba[] = [];
  let bottom: Rgba[] = [[255, 255, 255, 1]];
  for (let ancestor = element.parentElement; ancestor; ancestor = ancestor.parentElement) {
    const behind = getComputedStyle(ancestor);
    const colour = rgba(behind.backgroundColor);
    if (colour[3] > 0) layers.push(colour);
    if (colour[3] === 1) break;
    if (behind.backgroundImage.includes("gradient")) {
      bottom = colours(behind.backgroundImage).map(rgba);
      break;
    }
  }
  if (layers.at(-1)?.[3] === 1) bottom = [layers.pop()!];
  const backgrounds = bottom.map((base) =>
    layers.reduceRight<Rgba>((below, layer) => {
      const alpha = layer[3] + below[3] * (1 - layer[3]);
      const mix = (index: number) => (layer[index] * layer[3] + below[index] * below[3] * (1 - layer[3])) / alpha;
      return [mix(0), mix(1), mix(2), alpha];
    }, base),
  );
  const label = element.getAttribute("aria-label") ?? (element as HTMLInputElement).labels?.[0]?.textContent ?? element.textContent;
  return { name: `${element.tagName.toLowerCase()} "${(label ?? "").trim().replace(/\s+/g, " ").slice(0, 40)}"`, ring, backgrounds };
}

/** Tabs through the page from its start and names each control whose focus ring is missing or below 3:1. */
async function weakFocusRings(on: Page = page): Promise<string[]> {
  await on.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const problems = new Set<string>();
  const seen = new Set<string>();
  let first: string | null = null;
  for (let step = 0; step < 200; step++) {
    await on.keyboard.press("Tab");
    const stop = await on.evaluate(focusStop);
    if (!stop) continue;
    const key = `${stop.name}|${JSON.stringify(stop.backgrounds)}`;
    if (key === first) break;
    first ??= key;
    if (seen.has(key)) continue;
    seen.add(key);
    if (stop.ring === "auto") continue;
    if (!stop.ring) {
      problems.add(`${stop.name}: no focus ring`);
      continue;
    }
    const ratio = Math.min(...stop.backgrounds.map((background) => contrastRatio(stop.ring as Rgba, background)));
    if (ratio < 3) problems.add(`${stop.name}: ring ${ratio.toFixed(2)}:1`);
  }
  return [...problems];
}

const timer = () => page.getByRole("region", { name: "Timer" });
const button = (name: string, on: Page = page) => on.getByRole("button", { name, exact: true });

/** What axe-core finds on the screen and, where `rings`, the focus rings that fall short; both asserted together so a failure lists all. */
async function check(name: string, { on = page, rings = false } = {}) {
  const problems = { axe: await findings(on), focusRings: rings ? await weakFocusRings(on) : [] };
  await shot(name, on);
  return problems;
}
const NONE = { axe: [], focusRings: [] };

describe("sign-in", () => {
  it("the e-mail step", async () => {
    await page.goto(`${cloud.url}/login/?next=%2Fapp%2F`);
    await page.getByLabel("Email").waitFor();
    expect(await check("a11y-signin-email-1280", { rings: true })).toEqual(NONE);
  });

  it("the code step", async () => {
    await page.getByLabel("Email").fill(EMAIL);
    await button("Send sign-in code").click();
    // The code is read only once the page says it was sent, so it is the page's, not the seeding's.
    await page.getByRole("status").filter({ hasText: /^Enter the sign-in code from your email\.$/ }).waitFor();
    expect(await check("a11y-signin-code-1280", { rings: true })).toEqual(NONE);
  });
});

describe("dashboard", () => {
  it("idle", async () => {
    await page.getByLabel("Code").fill(cloud.signInCode(EMAIL));
    await button("Verify code").click();
    await page.waitForURL(`${cloud.url}/app/`);
    await timer().getByRole("button", { name: "Acme", exact: true }).waitFor();
    await page.getByRole("table", { name: "Sessions" }).getByText("Roadmap workshop").waitFor();
    expect(await check("a11y-dashboard-idle-1280")).toEqual(NONE);
  });

  it("running", async () => {
    await timer().getByRole("button", { name: "Blue Yonder", exact: true }).click();
    await timer().getByText("Tracking now").waitFor();
    expect(await check("a11y-dashboard-running-1280")).toEqual(NONE);
  });

  it("with customer management open, archived customers shown", async () => {
    await button("Expand customer management").click();
    await page.getByRole("table", { name: "Customer management" }).waitFor();
    await page.getByLabel("Show archived customers").check();
    await page.getByRole("button", { name: "Restore Initech" }).waitFor();
    expect(await check("a11y-customers-1280", { rings: true })).toEqual(NONE);
  });

  it("the maximised customer dialog", async () => {
    await button("Maximize customer management").click();
    const dialog = page.getByRole("dialog", { name: "Customer management" });
    await dialog.waitFor();
    const problems = await check("a11y-customer-dialog-1280");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(problems).toEqual(NONE);
  });

  it("the delete prompt", async () => {
    await page.getByRole("button", { name: "Delete session Roadmap workshop" }).click();
    const prompt = page.getByRole("dialog", { name: "Delete session?" });
    await prompt.waitFor();
    await expect.poll(() => prompt.evaluate((element) => getComputedStyle(element).visibility)).toBe("visible");
    const problems = await check("a11y-delete-prompt-1280");
    await page.keyboard.press("Escape");
    await prompt.waitFor({ state: "detached" });
    expect(problems).toEqual(NONE);
  });

  it("on a phone", async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByRole("table").filter({ hasText: "Subtotal" }).waitFor();
    const problems = await check("a11y-dashboard-390", { rings: true });
    await page.setViewportSize({ width: 1280, height: 900 });
    expect(problems).toEqual(NONE);
  });
});

describe("desktop panel", () => {
  let panel: Page;
  beforeAll(async () => {
    // The dashboard's timer runs; the panel shows it, then stops it for the idle screen.
    panel = await context.newPage();
    panel.setDefaultTimeout(15_000);
    await panel.setViewportSize({ width: 420, height: 760 });
    await panel.goto(`${cloud.url}/desktop/`);
    await panel.getByRole("region", { name: "Desktop timer" }).waitFor();
  });

  it("running", async () => {
    await panel.getByRole("region", { name: "Pinned customers" }).getByText("Running").waitFor();
    expect(await check("a11y-desktop-running", { on: panel, rings: true })).toEqual(NONE);
  });

  it("idle", async () => {
    await button("Stop", panel).click();
    await panel.getByText("Stopped", { exact: true }).waitFor();
    expect(await check("a11y-desktop-idle", { on: panel, rings: true })).toEqual(NONE);
  });
});
