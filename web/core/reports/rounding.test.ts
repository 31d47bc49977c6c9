import { describe, expect, it } from "vitest";
import { completeTimerPreferences } from "../records";
import { testSession } from "../testRecords";
import { buildCsv, type CsvDateFormats } from "./csvExport";
import { buildCurrencyTotals, buildReportRows } from "./reportRows";
import { amountCents, ROUNDING_MINUTES, roundDurationMs, roundingFrom, type RoundingMode, type SessionRounding } from "./rounding";

const MINUTE = 60_000;

describe("rounding each session", () => {
  // For every increment: a time exactly on a boundary, one millisecond past it, one millisecond
  // short of the half, exactly on the half, and shorter than one increment.
  const cases = ROUNDING_MINUTES.flatMap((minutes) => {
    const step = minutes * MINUTE;
    const on = 2 * step;
    return [
      { minutes, worked: on, up: on, nearest: on, down: on },
      { minutes, worked: on + 1, up: on + step, nearest: on, down: on },
      { minutes, worked: on + step / 2 - 1, up: on + step, nearest: on, down: on },
      { minutes, worked: on + step / 2, up: on + step, nearest: on + step, down: on },
      { minutes, worked: 1, up: step, nearest: 0, down: 0 },
    ];
  });

  it.each(cases)("to $minutes min: $worked ms rounds up to $up, nearest to $nearest, down to $down", ({ minutes, worked, ...expected }) => {
    for (const mode of ["up", "nearest", "down"] as const) {
      expect(roundDurationMs(worked, { mode, minutes }), mode).toBe(expected[mode]);
    }
    expect(roundDurationMs(worked, { mode: "none", minutes })).toBe(worked);
  });

  it("reads unknown or missing stored values as no rounding to 15 minutes", () => {
    expect(roundingFrom(completeTimerPreferences({}))).toEqual({ mode: "none", minutes: 15 });
    expect(roundingFrom({ reportRoundingMode: "sideways", reportRoundingMinutes: 7 })).toEqual({ mode: "none", minutes: 15 });
    expect(roundingFrom({ reportRoundingMode: "up", reportRoundingMinutes: 6 })).toEqual({ mode: "up", minutes: 6 });
  });
});

describe("amountCents", () => {
  it.each([
    // hours, rate, cents
    [1, 80, 8000],
    [0.5, 0.01, 1], // half a cent goes up
    [1 / 3, 100.5, 3350],
    [1, 1.005, 101], // 100.49999999999999 in binary, a half in decimal
    [1, 2.675, 268],
    [0.3 / 60, 1, 1], // half a cent from 18 seconds
    [0.24 / 60, 1, 0],
    [0.25, 0.02, 1], // exactly half a cent
    [0.25, 0.019, 0],
  ])("%d h at %d earns %d cents", (hours, rate, cents) => {
    expect(amountCents(Math.round(hours * 3_600_000), rate)).toBe(cents);
  });
});

/** A small seeded generator, so a failure can be replayed. */
function seededRandom(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
  };
}

describe("report and CSV agree to the cent", () => {
  const range = { start: "2025-01-01T00:00:00.000Z", end: "2026-01-01T00:00:00.000Z" };
  const names = new Map([
    ["a", "Alpha"],
    ["b", "Beta, Ltd"],
    ["c", "Gamma"],
  ]);
  const formats: CsvDateFormats = { date: () => "d", time: () => "t" };
  const random = seededRandom(22);
  const pick = <T,>(values: readonly T[]) => values[Math.floor(random() * values.length)];
  const sessions = Array.from({ length: 1000 }, (_, index) => {
    const start = Date.parse(range.start) + Math.floor(random() * 360 * 86_400_000);
    return testSession({
      id: `s${index}`,
      customerId: pick(["a", "b", "c"]),
      startedAt: new Date(start).toISOString(),
      // Up to ten hours, to the millisecond.
      endedAt: new Date(start + 1 + Math.floor(random() * 36_000_000)).toISOString(),
      hourlyRateSnapshot: Math.round(random() * 25_000) / 100,
      currencySnapshot: pick(["EUR", "USD"]),
    });
  });

  const modes: RoundingMode[] = ["none", "up", "nearest", "down"];
  it.each(modes.flatMap((mode) => [1, 6, 15].map((minutes) => ({ mode, minutes }) as SessionRounding)))(
    "rounding $mode to $minutes min: the CSV's amounts add up to the report's rows and totals",
    (rounding) => {
      const rows = buildReportRows(sessions, names, range, rounding);
      const csv = buildCsv(sessions, names, range, { formats, rounding });
      const [header, ...lines] = csv.slice(1).split("\n");
      const columns = header.split(",");
      const amountColumn = columns.indexOf(rounding.mode === "none" ? "Subtotal" : "Rounded subtotal");
      // Names hold no quotes, so a comma inside one is the only field to join back.
      const cells = lines.map((line) => line.replace('"Beta, Ltd"', "Beta Ltd").split(","));
      const csvCents = new Map<string, number>();
      for (const cell of cells) {
        const key = `${cell[0].replace("Beta Ltd", "Beta, Ltd")}:${cell[6]}`;
        csvCents.set(key, (csvCents.get(key) ?? 0) + Math.round(Number(cell[amountColumn]) * 100));
      }
      expect(new Map(rows.map((row) => [`${row.customerName}:${row.currency}`, Math.round(row.subtotal * 100)]))).toEqual(csvCents);
      for (const { currency, total } of buildCurrencyTotals(rows)) {
        const fromCsv = [...csvCents].filter(([key]) => key.endsWith(`:${currency}`)).reduce((sum, [, cents]) => sum + cents, 0);
        expect(Math.round(total * 100), currency).toBe(fromCsv);
      }
    },
  );
});
