// `make bench`'s table: every figure the benchmarks reported (bench/figures.mjs) beside its target,
// in the order of FIGURES; a figure that did not come (its run failed or stopped early) is marked missing.
// Usage: node bench/table.mjs FIGURES_FILE
// A benchmark's repeated runs: node bench/table.mjs medians "WHO ..." < RUNS (see `medians`).
import { readFileSync } from "node:fs";
import { FIGURES } from "./figures.mjs";

/**
 * Medians per key of lines "who key=value ...": a line per key, the key then the median of each
 * `who` in `order` ("-" where it reported none); of an even count, the lower middle value.
 */
export function medians(text, order) {
  const values = new Map();
  for (const line of text.split("\n")) {
    const [who, ...pairs] = line.trim().split(/\s+/);
    for (const pair of pairs) {
      const [key, value = ""] = pair.split("=");
      if (!values.has(key)) values.set(key, new Map());
      const byWho = values.get(key);
      byWho.set(who, [...(byWho.get(who) ?? []), value]);
    }
  }
  const number = (value) => parseFloat(value) || 0;
  const median = (list) => (list ? [...list].sort((a, b) => number(a) - number(b))[Math.floor((list.length - 1) / 2)] : "-");
  return [...values].map(([key, byWho]) => [key, ...order.map((who) => median(byWho.get(who)))].join(" "));
}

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

if (import.meta.url === `file://${process.argv[1]}` && process.argv[2] === "medians") {
  for (const line of medians(readFileSync(0, "utf8"), process.argv[3].split(" "))) console.log(line);
} else if (import.meta.url === `file://${process.argv[1]}`) {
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
  for (const [area, figures] of Object.entries(FIGURES)) {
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
