// Page benchmarks in Debian's Chromium: builds bench/web/page with Vite, serves it on loopback,
// runs each measurement inside the page and prints median and slowest run.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { figure } from "../figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(here, "..", "..", "web");
const RECORDS = 20_000;

const outDir = await mkdtemp(join(tmpdir(), "zentimo-bench-web-"));
await build({
  configFile: false,
  root: join(here, "page"),
  base: "/",
  logLevel: "warn",
  envDir: webDir,
  envPrefix: "ZENTIMO_",
  build: { outDir, emptyOutDir: true },
});

const types = { ".html": "text/html", ".js": "text/javascript" };
const server = createServer(async (request, response) => {
  const path = normalize(new URL(request.url ?? "/", "http://localhost").pathname).replace(/^(\.\.[/\\])+/, "");
  try {
    const file = join(outDir, path.endsWith("/") ? `${path}index.html` : path);
    const body = await readFile(file);
    response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((ready) => server.listen(0, "127.0.0.1", ready));

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});

// A figure with a target also goes to make bench's table, beside its reference when it has one.
function report(name, times, targetMs, reference) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const target = targetMs === undefined ? "" : `  target < ${targetMs} ms: ${median < targetMs ? "met" : "MISSED"}`;
  console.log(`${name.padEnd(48)} median ${median.toFixed(2).padStart(8)} ms  max ${sorted.at(-1).toFixed(2).padStart(8)} ms  (${times.length} runs)${target}`);
  if (targetMs !== undefined) figure(name, median, "ms", { reference, target: `< ${targetMs}` });
  return median;
}
const count = RECORDS.toLocaleString("en");

// Figures are wall-clock times: a busy machine inflates them, so say how busy it was.
console.log(`${availableParallelism()} cores, load average ${loadavg()[0].toFixed(2)} at start`);
try {
  const page = await (await browser.newContext()).newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => "bench" in window);
  const run = (name, runs, ...rest) => page.evaluate(([name, runs, rest]) => window.bench[name](runs, ...rest), [name, runs, rest]);

  await page.evaluate((count) => window.bench.seed(count), RECORDS);
  // Let the database settle after the bulk write, and warm both stores, before timing.
  await page.waitForTimeout(2000);
  await run("listAllSessions", 2);
  await run("listQueuedOperations", 2);
  const sessionsRead = report(`  IndexedDB owner-index read alone, sessions`, await run("ownerIndexRead", 9, "sessions"));
  report(`listSessions(owner), ${count} sessions`, await run("listSessions", 9), 300, sessionsRead);
  report(`listSessions(), ${count} sessions`, await run("listAllSessions", 9), 300);
  const queueRead = report(`  IndexedDB owner-index read alone, queue`, await run("ownerIndexRead", 9, "syncQueue"));
  report(`listQueuedOperations(owner), ${count} entries`, await run("listQueuedOperations", 9), 300, queueRead);
  report("timer commit (pause/resume: state + queue)", await run("timerCommit", 200), 10);
  report("timer switch (state + session, each queued)", await run("timerSwitch", 200), 10);
  report("sortCustomersByPinnedThenName, 1000 customers", await run("sortCustomers", 100));
  const rawWrite = report(`  IndexedDB write alone, ${count} sessions + queue entries`, await run("rawWrite", 3, RECORDS));
  const imported = await run("importCsv", 3, RECORDS);
  report(`import of ${count} CSV rows (parse, preview, write)`, imported.total, 3000, rawWrite);
  for (const stage of ["read", "plan", "build", "write"]) report(`  import stage: ${stage}`, imported[stage]);
} finally {
  await browser.close();
  server.close();
  await rm(outDir, { recursive: true, force: true });
}
