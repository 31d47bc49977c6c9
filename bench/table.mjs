// `make bench`'s table: every figure the benchmarks reported (bench/figures.mjs) beside its target,
// in the order of FIGURES; a figure that did not come (its run failed or stopped early) is marked missing.
// Usage: node bench/table.mjs FIGURES_FILE
import { readFileSync } from "node:fs";
import { FIGURES } from "./figures.mjs";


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
