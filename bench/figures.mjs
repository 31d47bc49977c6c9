// Every benchmark hands its figures to `make bench`'s one table here: a line of JSON per figure,
// appended to the file named by ZENTIMO_BENCH_FIGURES (nothing is written without it).
// A target reads "< 300" (the value, in its unit) or "ratio < 1.1" (the value over the reference).
// From a shell script: node bench/figures.mjs NAME VALUE UNIT [REFERENCE] [TARGET]
import { appendFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

/**
 * @param {string} name
 * @param {number} value
 * @param {string} unit
 * @param {{ reference?: number | null, target?: string | null }} [options]
 */
export function figure(name, value, unit, { reference = null, target = null } = {}) {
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
