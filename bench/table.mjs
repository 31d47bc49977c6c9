// `make bench`'s table: every figure the benchmarks reported (bench/figures.mjs) beside its target,
// in the order below; a figure that did not come (its run failed or stopped early) is marked missing.
// Usage: node bench/table.mjs FIGURES_FILE
import { readFileSync } from "node:fs";

const rows = {
  "the shell against a bare WebKitGTK window": [
    "start to the panel showing a stored running timer",
    "start to the desktop page loaded, signed out",
    "memory (PSS), desktop panel with a running timer",
    "memory (PSS), dashboard with 1,000 sessions",
    "memory (PSS), signed out, page loaded",
    "memory growth over the soak",
    "idle CPU over 60 s, panel with a running timer",
    "page request p99 (lookup + decompression)",
    "embedded page table (Brotli) against the pages",
    "shell binary",
  ],
  tray: ["set_tray_state, JSON to title", "set_tray_state with a menu rebuild", "ticker thread CPU over a minute"],
  "pages in Chromium": [
    "desktop page JS + CSS, gzip",
    "navigation to the panel showing the stored timer",
    "dashboard JS + CSS, gzip",
    "dashboard first render, 5,000 sessions",
    "dashboard first render: longest task",
    "dashboard poll reload, newest session changed",
    "report rows and totals, 100,000 sessions",
    "CSV text, 100,000 sessions",
    "listSessions(owner), 20,000 sessions",
    "listSessions(), 20,000 sessions",
    "listQueuedOperations(owner), 20,000 entries",
    "timer commit (pause/resume: state + queue)",
    "timer switch (state + session, each queued)",
  ],
  sync: [
    "push 1,000 queued operations (and pull)",
    "push in batches against one row per request",
    "push with a refused entry at 500: blocked at",
    "timer change on a second device, p50",
    "first full pull of 5,000 sessions, empty store",
    "later full pull, nothing changed",
  ],
  cloud: [
    "REST read of the timer state (1 row)",
    "REST read of customers (20 rows)",
    "REST upsert of new customer rows",
    "change notice after an acknowledged upsert, p99",
    "realtime notices, 200 subscribers",
    "realtime notices beside 50 hostile sockets",
  ],
  chaos: ["two-device chaos: timer steps, every session kept"],
};

/** "met", "MISSED" or "" when the figure has no target. */
export function verdict({ value, ratio, target }) {
  const parsed = /^(ratio )?(<=|>=|<|>) ?([\d.]+)$/.exec(target ?? "");
  if (!parsed) return "";
  const [, ofRatio, comparison, limit] = parsed;
  const measured = ofRatio ? ratio : value;
  if (measured === null || measured === undefined) return "?";
  const held = { "<": measured < +limit, "<=": measured <= +limit, ">": measured > +limit, ">=": measured >= +limit }[comparison];
  return held ? "met" : "MISSED";
}

const number = (value) => (Math.abs(value) >= 100 ? value.toFixed(0) : Math.abs(value) >= 10 ? value.toFixed(1) : value.toFixed(2));

function cells(line) {
  const targetText = !line.target ? "" : line.target.startsWith("ratio") ? line.target : `${line.target} ${line.unit}`;
  return [
    line.figure,
    `${number(line.value)} ${line.unit}`,
    line.reference === null ? "" : `${number(line.reference)} ${line.unit}`,
    line.ratio === null ? "" : number(line.ratio),
    targetText,
    verdict(line),
  ];
}

function print(table) {
  const widths = table[0].map((_, column) => Math.max(...table.map((row) => (typeof row === "string" ? 0 : row[column].length))));
  for (const row of table)
    console.log(typeof row === "string" ? row : row.map((cell, column) => (column === 0 ? cell.padEnd(widths[column]) : cell.padStart(widths[column]))).join("  "));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const reported = new Map();
  let text = "";
  try {
    text = readFileSync(process.argv[2], "utf8");
  } catch {
    // No run reported anything: every figure is missing.
  }
  for (const json of text.split("\n").filter(Boolean)) {
    const line = JSON.parse(json);
    reported.set(line.figure, line);
  }
  const table = [["figure", "value", "reference", "ratio", "target", "met?"]];
  let missing = 0;
  for (const [area, figures] of Object.entries(rows)) {
    table.push(`-- ${area}`);
    for (const name of figures) {
      const line = reported.get(name);
      reported.delete(name);
      if (line) table.push(cells(line));
      else {
        missing++;
        table.push([name, "missing", "", "", "", ""]);
      }
    }
  }
  if (reported.size) {
    table.push("-- other figures");
    for (const line of reported.values()) table.push(cells(line));
  }
  print(table);
  const misses = table.filter((row) => Array.isArray(row) && row[5] === "MISSED").length;
  console.log(`${misses} target(s) missed, ${missing} figure(s) missing`);
}
