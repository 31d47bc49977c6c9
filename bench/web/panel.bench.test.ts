// The desktop panel as it ships: the bytes of its first load after compression, and the time from
// a navigation to the panel showing a stored running timer in Chromium with a warm store. Each
// figure is printed beside its target and beside a reference taken in the same run.
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { customerRow, signedInClient } from "../../cloud/tests/cloud";
import { launchBrowser, startPagesCloud, webDist, type PagesCloud } from "../../web/e2e/harness";
import { figure } from "../figures.mjs";

let cloud: PagesCloud;
let browser: Browser;

beforeAll(async () => {
  cloud = await startPagesCloud();
  browser = await launchBrowser();
  console.log(`load average ${loadavg()[0].toFixed(2)} at start`);
});

afterAll(async () => {
  await browser?.close();
  await cloud?.close();
});

const gzip = (bytes: Buffer) => gzipSync(bytes, { level: 9 }).length;
// The shell embeds its pages Brotli-compressed at the highest quality.
const brotli = (bytes: Buffer) => brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

/** The scripts and stylesheets a route's HTML loads before anything runs, compressed. */
function firstLoadBytes(route: string, compress = gzip): { files: [string, number][]; total: number } {
  const html = readFileSync(join(webDist, route, "index.html"), "utf8");
  const paths = [...html.matchAll(/<(?:script[^>]*\ssrc|link[^>]*\shref)="(\/assets\/[^"]+\.(?:js|css))"/g)].map((found) => found[1]);
  const files = paths.map((path): [string, number] => [path, compress(readFileSync(join(webDist, path)))]);
  return { files, total: files.reduce((sum, [, bytes]) => sum + bytes, 0) };
}

const kb = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it("the desktop page's first load after gzip", () => {
  const panel = firstLoadBytes("desktop");
  for (const [path, bytes] of panel.files) console.log(`  ${path.padEnd(52)} ${kb(bytes).padStart(9)}`);
  const signIn = firstLoadBytes("login").total;
  console.log(
    `desktop page JS + CSS, gzip                    ${kb(panel.total).padStart(9)}  target < 150 KB: ${panel.total < 150 * 1024 ? "met" : "MISSED"}` +
      `  (sign-in page ${kb(signIn)}, ratio ${(panel.total / signIn).toFixed(2)})`,
  );
  console.log(`desktop page JS + CSS, Brotli as embedded       ${kb(firstLoadBytes("desktop", brotli).total).padStart(9)}`);
  figure("desktop page JS + CSS, gzip", panel.total / 1024, "KB", { reference: signIn / 1024, target: "< 150" });
});

/** Milliseconds from the navigation's start until the panel shows the stored running timer. */
async function panelShown(page: Page): Promise<number> {
  await page.goto(`${cloud.url}/desktop/`);
  return page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        const shown = () => document.querySelector('[role="timer"]')?.closest("div")?.textContent?.includes("Running");
        if (shown()) return resolve((window as unknown as { panelShownAt: number }).panelShownAt);
        new MutationObserver(() => shown() && resolve(performance.now())).observe(document, { subtree: true, childList: true, characterData: true });
      }),
  );
}

it("navigation to the panel showing a stored timer, warm store", async () => {
  const email = "bench-panel@example.com";
  const userId = cloud.addUser(email);
  const rest = await signedInClient(cloud, email);
  await rest.from("customers").upsert({ ...customerRow(userId, undefined, "Acme"), is_pinned: true }, { onConflict: "id" });

  const context = await browser.newContext({ viewport: { width: 420, height: 760 } });
  // Notes the first moment the card reads "Running", whenever that happens during the load.
  await context.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.querySelector('[role="timer"]')?.closest("div")?.textContent?.includes("Running")) {
        (window as unknown as { panelShownAt: number }).panelShownAt = performance.now();
        observer.disconnect();
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  const page = await context.newPage();
  await page.goto(`${cloud.url}/desktop/`);
  await page.getByLabel("Email").fill(email);
  // The account signed in once already (to seed the cloud): wait for the newer code.
  const earlier = cloud.signInCode(email);
  await page.getByRole("button", { name: "Send sign-in code" }).click();
  await expect.poll(() => cloud.signInCode(email)).not.toBe(earlier);
  await page.getByLabel("Code").fill(cloud.signInCode(email));
  await page.getByRole("button", { name: "Verify code" }).click();
  await page.getByRole("button", { name: "Acme", exact: true }).click();
  await page.getByText("Running").first().waitFor();

  const shown: number[] = [];
  const reference: number[] = [];
  for (let run = 0; run < 15; run++) {
    // Reference: the same server and browser loading the small not-found page to its load event.
    await page.goto(`${cloud.url}/404/`);
    reference.push(await page.evaluate(() => performance.getEntriesByType("navigation")[0].duration));
    shown.push(await panelShown(page));
  }
  const shownMs = median(shown);
  console.log(
    `navigation to the panel showing the timer      ${shownMs.toFixed(0).padStart(6)} ms  max ${Math.max(...shown).toFixed(0)} ms` +
      `  target < 300 ms: ${shownMs < 300 ? "met" : "MISSED"}  (not-found page load ${median(reference).toFixed(0)} ms, ratio ${(shownMs / median(reference)).toFixed(2)})`,
  );
  figure("navigation to the panel showing the stored timer", shownMs, "ms", { reference: median(reference), target: "< 300" });
  await context.close();
});
