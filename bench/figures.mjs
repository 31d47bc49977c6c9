// Every benchmark hands its figures to `make bench`'s one table here: a line of JSON per figure,
// appended to the file named by ZENTIMO_BENCH_FIGURES (nothing is written without it).
// A target reads "< 300" (the value, in its unit) or "ratio < 1.1" (the value over the reference).
// From a shell script: node bench/figures.mjs NAME VALUE UNIT [REFERENCE] [TARGET]
import { appendFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

// Every figure by area, in the table's order. A name is written only here: a benchmark that reports
// a name not listed fails, so a renamed figure cannot pass for a missing one.
export const FIGURES = {
  "the shell against a bare WebKitGTK window": [
    "start to the panel showing a stored running timer",
    "start to the desktop page loaded, signed out",
    "memory (PSS), desktop panel with a running timer",
    "memory (PSS), dashboard with 1,000 sessions",
    "memory (PSS), signed out, page loaded",
    "memory growth over the soak",
    "idle CPU over 60 s, panel with a running timer",
    "idle CPU over 60 s, window hidden, timer running",
    "tray title changes in the idle minute, shown",
    "tray title changes in the idle minute, hidden",
    "memory (PSS), window hidden, timer running",
    "page request p99 (lookup + decompression)",
    "embedded page table (Brotli) against the pages",
    "shell binary",
  ],
  tray: ["set_tray_state, JSON to title", "set_tray_state with a menu rebuild", "ticker thread CPU over a minute"],
  away: [
    "shell CPU, input idle on minus off (window hidden)",
    "shell CPU, input idle on against off (window hidden)",
    "input-idle thread CPU, detection on",
  ],
  "pages in Chromium": [
    "desktop page JS + CSS, gzip",
    "desktop panel JS + CSS, gzip",
    "navigation to the panel showing the stored timer",
    "dashboard JS + CSS, gzip",
    "dashboard first render, 5,000 sessions",
    "dashboard first render: longest task",
    "dashboard poll reload, newest session changed",
    "history scroll frame interval p95, 5,000 sessions",
    "report rows and totals, 100,000 sessions",
    "CSV text, 100,000 sessions",
    "listSessions(owner), 20,000 sessions",
    "listSessions(), 20,000 sessions",
    "listQueuedOperations(owner), 20,000 entries",
    "timer commit (pause/resume: state + queue)",
    "timer switch (state + session, each queued)",
    "import of 20,000 CSV rows (parse, preview, write)",
  ],
  sync: [
    "push 1,000 queued operations (and pull)",
    "push in batches against one row per request",
    "push with a refused entry at 500: blocked at",
    "timer change on a second device, p50",
    "first full pull of 5,000 sessions, empty store",
    "later full pull, nothing changed",
    "first full pull of 50,000 sessions, empty store",
    "REST read of 50,000 sessions, pages of 1,000",
  ],
  cloud: [
    "REST read of the timer state (1 row)",
    "REST read of customers (20 rows)",
    "REST upsert of new customer rows",
    "change notice from the upsert request, p99",
    "realtime notices, 200 subscribers",
    "realtime notices beside 50 hostile sockets",
    "server peak memory beside 50 hostile sockets",
  ],
  chaos: ["two-device chaos: timer steps, every session kept"],
};

/**
 * @param {string} name
 * @param {number} value
 * @param {string} unit
 * @param {{ reference?: number | null, target?: string | null }} [options]
 */
export function figure(name, value, unit, { reference = null, target = null } = {}) {
  if (!Object.values(FIGURES).some((names) => names.includes(name)))
    throw new Error(`figure "${name}" is not listed in bench/figures.mjs`);
  const file = process.env.ZENTIMO_BENCH_FIGURES;
  if (!file) return;
  const ratio = reference ? value / reference : null;
  appendFileSync(file, `${JSON.stringify({ figure: name, value, unit, reference, ratio, target: target || null })}\n`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [name, value, unit, reference, target] = process.argv.slice(2);
  const number = (text) => {
    const parsed = Number(text);
    if (text === undefined || text === "" || !Number.isFinite(parsed)) throw new Error(`figure "${name}" did not come ("${text ?? ""}" is not a number)`);
    return parsed;
  };
  try {
    figure(name, number(value), unit, { reference: reference ? number(reference) : null, target });
  } catch (error) {
    console.error(`error: ${error.message}`);
    process.exitCode = 1;
  }
}
