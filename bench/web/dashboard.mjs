// Dashboard benchmarks: builds bench/web/dashboard with Vite, serves it on loopback and measures in
// Debian's Chromium; then the compressed size of the built dashboard page's first load.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";
import { build, preview } from "vite";
import { figure } from "../figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(here, "..", "..", "web");
const STORED_SESSIONS = 5_000;
const REPORT_SESSIONS = 100_000;
const stored = STORED_SESSIONS.toLocaleString("en");
const reported = REPORT_SESSIONS.toLocaleString("en");

// `table` also hands the figure to make bench's table, beside its reference when it has one.
function report(name, times, targetMs, { table = false, reference } = {}) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const target = targetMs === undefined ? "" : `  target < ${targetMs} ms: ${median < targetMs ? "met" : "MISSED"}`;
  console.log(`${name.padEnd(52)} median ${median.toFixed(2).padStart(8)} ms  max ${sorted.at(-1).toFixed(2).padStart(8)} ms  (${times.length} runs)${target}`);
  if (table) figure(name, median, "ms", { reference, target: targetMs === undefined ? null : `< ${targetMs}` });
  return median;
}

function reportTasks(name, runs, limitMs) {
  const longest = Math.max(...runs.map((run) => run.longestTask));
  const verdict = longest <= limitMs ? "met" : "MISSED";
  console.log(`${name.padEnd(52)} longest task ${longest.toFixed(0).padStart(5)} ms  (0: none over 50 ms)  target <= ${limitMs} ms: ${verdict}`);
  return longest;
}

/** Gzip size of the JavaScript and CSS that a built page ("index.html" is "/") loads first. */
async function firstLoadBytes(page) {
  const dist = join(webDir, "dist");
  const html = await readFile(join(dist, page), "utf8");
  const assets = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+\.(?:js|css))"/g)].map((match) => match[1]);
  let raw = 0;
  let gzipped = 0;
  for (const asset of new Set(assets)) {
    const body = await readFile(join(dist, asset));
    raw += body.length;
    gzipped += gzipSync(body).length;
  }
  return { files: new Set(assets).size, raw, gzipped };
}

console.log(`${availableParallelism()} cores, load average ${loadavg()[0].toFixed(2)} at start`);
const outDir = await mkdtemp(join(tmpdir(), "zentimo-bench-dashboard-"));
await build({
  configFile: false,
  root: join(here, "dashboard"),
  base: "/",
  logLevel: "warn",
  plugins: [react(), tailwindcss()],
  envDir: webDir,
  envPrefix: "ZENTIMO_",
  build: { outDir, emptyOutDir: true },
});
const server = await preview({ configFile: false, root: join(here, "dashboard"), logLevel: "warn", build: { outDir }, preview: { port: 0, host: "127.0.0.1" } });
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});

try {
  const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
  await page.goto(server.resolvedUrls.local[0]);
  await page.waitForFunction(() => "dashboardBench" in window);
  const run = (name, ...args) => page.evaluate(([name, args]) => window.dashboardBench[name](...args), [name, args]);

  await run("seed", STORED_SESSIONS);
  const first = await run("firstRender");
  report(`dashboard first render, ${stored} sessions`, [first.elapsed], undefined, { table: true });
  figure(`dashboard first render: longest task`, reportTasks(`  while rendering`, [first], 200), "ms", { target: "<= 200" });
  const unchanged = [];
  const changed = [];
  for (let round = 0; round < 5; round++) {
    unchanged.push(await run("pollReload", false));
    changed.push(await run("pollReload", true));
  }
  // Nothing to wait for on screen: the unchanged reload is watched for a fixed 300 ms.
  reportTasks(`poll reload, nothing changed, ${stored} sessions`, unchanged, 200);
  report(`dashboard poll reload, newest session changed`, changed.map((result) => result.elapsed), undefined, { table: true });
  reportTasks(`  while reloading and rendering`, changed, 200);

  // Scrolling the history: the 95th percentile of the intervals between frames, against the same page's frames standing still.
  const p95 = (values) => [...values].sort((a, b) => a - b)[Math.ceil(values.length * 0.95) - 1];
  const still = await run("scrollHistory", 300, true);
  const scrolled = await run("scrollHistory", 300, false);
  const stillP95 = p95(still.intervals);
  const scrollP95 = p95(scrolled.intervals);
  console.log(`  reference: frame interval p95, history standing still   ${stillP95.toFixed(2).padStart(8)} ms`);
  console.log(
    `${`history scroll frame interval p95, ${stored} sessions`.padEnd(52)} ${scrollP95.toFixed(2).padStart(8)} ms  (${scrolled.intervals.length} frames, ${scrolled.scrolledPx} px)  target <= 17 ms: ${scrollP95 <= 17 ? "met" : "MISSED"}`,
  );
  figure(`history scroll frame interval p95, ${stored} sessions`, scrollP95, "ms", { reference: stillP95, target: "<= 17" });
  reportTasks(`  while scrolling`, [scrolled], 50);

  const reference = report(`  reference: hours of ${reported} sessions, one pass`, await run("reference", 7, REPORT_SESSIONS));
  const reports = report(`report rows and totals, ${reported} sessions`, await run("reports", 7, REPORT_SESSIONS), 100, { table: true, reference });
  const csv = report(`CSV text, ${reported} sessions`, await run("csv", 5, REPORT_SESSIONS), 500, { table: true, reference });
  console.log(`  ratios to the reference: reports ${(reports / reference).toFixed(1)}x, CSV ${(csv / reference).toFixed(1)}x`);
} finally {
  await browser.close();
  await new Promise((closed) => server.httpServer.close(closed));
  await rm(outDir, { recursive: true, force: true });
}

const kb = (bytes) => (bytes / 1024).toFixed(1);
for (const { name, page, target } of [
  { name: "dashboard", page: "index.html", target: 180 },
  { name: "desktop panel", page: "desktop/index.html", target: 140 },
]) {
  const bundle = await firstLoadBytes(page);
  console.log(
    `${`${name} first load (JS + CSS), gzip`.padEnd(52)} ${kb(bundle.gzipped)} KB of ${kb(bundle.raw)} KB in ${bundle.files} files  target <= ${target} KB: ${bundle.gzipped <= target * 1024 ? "met" : "MISSED"}`,
  );
  figure(`${name} JS + CSS, gzip`, bundle.gzipped / 1024, "KB", { target: `<= ${target}` });
}
