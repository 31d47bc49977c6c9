import { describe, expect, it } from "vitest";
import { testSession } from "../testRecords";
import { barWidthPercent, buildCurrencyTotals, buildReportRows, roundToCents, summarizeReport } from "./reportRows";

const range = { start: "2025-03-01T00:00:00.000Z", end: "2025-03-02T00:00:00.000Z" };
const names = new Map([
  ["acme", "Acme"],
  ["beta", "beta"],
]);

/** A finished session of `minutes` starting at 09:00 on 1 March, at `rate`. */
function worked(id: string, customerId: string, minutes: number, rate: number, fields = {}) {
  return testSession({
    id,
    customerId,
    startedAt: "2025-03-01T09:00:00.000Z",
    endedAt: new Date(Date.parse("2025-03-01T09:00:00.000Z") + minutes * 60_000).toISOString(),
    hourlyRateSnapshot: rate,
    ...fields,
  });
}

describe("roundToCents", () => {
  it.each([
    [0.005, 0.01],
    [0.004, 0],
    [1.005, 1.01],
    [2.675, 2.68],
    [0.125, 0.13],
    [10, 10],
  ])("%d rounds to %d", (value, expected) => {
    expect(roundToCents(value)).toBe(expected);
  });
});

describe("report rows", () => {
  it("rounds each row to cents after adding its sessions, and totals the rounded rows per currency", () => {
    // 0.3 min at 1/h = 0.005; 0.24 min at 1/h = 0.004.
    const rows = buildReportRows([worked("a", "acme", 0.3, 1), worked("b", "beta", 0.24, 1)], names, range);
    expect(rows.map((row) => [row.customerName, row.subtotal])).toEqual([
      ["Acme", 0.01],
      ["beta", 0],
    ]);
    const totals = buildCurrencyTotals(rows);
    expect(totals).toEqual([{ currency: "EUR", total: 0.01 }]);
    expect(summarizeReport(rows, totals)).toMatchObject({ currencies: [{ currency: "EUR", billable: 0.01 }], rowCount: 2 });
  });

  it("adds each session's amount in cents, as the CSV lists them", () => {
    // Three sessions of 0.004 each earn nothing each, so the row earns nothing; 0.005 earns a cent.
    const rows = buildReportRows([0, 1, 2].map((n) => worked(`s${n}`, "acme", 0.24, 1)), names, range);
    expect([rows[0].hours, rows[0].subtotal]).toEqual([0.01, 0]);
    const halves = buildReportRows([0, 1].map((n) => worked(`s${n}`, "acme", 0.3, 1)), names, range);
    expect(halves[0].subtotal).toBe(0.02);
  });

  it("bills rounded time while rounding is on", () => {
    const sessions = [worked("a", "acme", 61, 60), worked("b", "acme", 14, 60)];
    const row = (mode: "up" | "nearest" | "down") => buildReportRows(sessions, names, range, { mode, minutes: 15 })[0];
    expect(row("up")).toMatchObject({ hours: 1.5, subtotal: 90 });
    expect(row("nearest")).toMatchObject({ hours: 1.25, subtotal: 75 });
    expect(row("down")).toMatchObject({ hours: 1, subtotal: 60 });
  });

  it("keeps currencies apart in the rows, the totals and the tiles", () => {
    const sessions = [
      worked("a", "acme", 90, 100, { currencySnapshot: "USD" }),
      worked("b", "acme", 30, 80, { currencySnapshot: "EUR" }),
      worked("c", "acme", 30, 100, { currencySnapshot: "USD" }),
      worked("d", "gone", 60, 50, { currencySnapshot: "CHF" }),
    ];
    const rows = buildReportRows(sessions, names, range);
    expect(rows).toEqual([
      { customerId: "acme", customerName: "Acme", currency: "EUR", hours: 0.5, subtotal: 40 },
      { customerId: "acme", customerName: "Acme", currency: "USD", hours: 2, subtotal: 200 },
      { customerId: "gone", customerName: "Unknown customer", currency: "CHF", hours: 1, subtotal: 50 },
    ]);
    const totals = buildCurrencyTotals(rows);
    expect(totals).toEqual([
      { currency: "CHF", total: 50 },
      { currency: "EUR", total: 40 },
      { currency: "USD", total: 200 },
    ]);
    // Largest amount first; each rate over its own currency's hours.
    expect(summarizeReport(rows, totals)).toEqual({
      totalHours: 3.5,
      rowCount: 3,
      currencies: [
        { currency: "USD", billable: 200, hours: 2, averageRate: 100 },
        { currency: "CHF", billable: 50, hours: 1, averageRate: 50 },
        { currency: "EUR", billable: 40, hours: 0.5, averageRate: 80 },
      ],
    });
  });

  it("leaves out running, deleted and out-of-range sessions", () => {
    const sessions = [
      worked("running", "acme", 60, 80, { endedAt: null }),
      worked("deleted", "acme", 60, 80, { deletedAt: "2025-03-01T12:00:00.000Z" }),
      worked("before", "acme", 60, 80, { startedAt: "2025-02-28T23:59:59.999Z", endedAt: "2025-03-01T01:00:00.000Z" }),
      worked("at end", "acme", 60, 80, { startedAt: "2025-03-02T00:00:00.000Z", endedAt: "2025-03-02T01:00:00.000Z" }),
      worked("at start", "beta", 60, 10, { startedAt: "2025-03-01T00:00:00.000Z", endedAt: "2025-03-01T01:00:00.000Z" }),
    ];
    expect(buildReportRows(sessions, names, range)).toEqual([
      { customerId: "beta", customerName: "beta", currency: "EUR", hours: 1, subtotal: 10 },
    ]);
  });

  it("orders rows by name with the locale's comparison, then by currency", () => {
    const rows = buildReportRows(
      [worked("1", "beta", 60, 1, { currencySnapshot: "USD" }), worked("2", "beta", 60, 1, { currencySnapshot: "AUD" }), worked("3", "acme", 60, 1)],
      names,
      range,
    );
    expect(rows.map((row) => `${row.customerName} ${row.currency}`)).toEqual(["Acme EUR", "beta AUD", "beta USD"]);
  });

  it("summarises no rows as zero with no currency, and unpaid hours at a rate of 0", () => {
    expect(summarizeReport([], [])).toEqual({ totalHours: 0, rowCount: 0, currencies: [] });
    const unpaid = buildReportRows([worked("a", "acme", 60, 0), worked("b", "beta", 0, 50)], names, range);
    expect(summarizeReport(unpaid, buildCurrencyTotals(unpaid)).currencies).toEqual([{ currency: "EUR", billable: 0, hours: 1, averageRate: 0 }]);
  });
});

it.each([
  [50, 200, 25],
  [1, 200, 12],
  [0, 0, 0],
  [200, 200, 100],
])("a subtotal of %d of %d fills %d%% of the bar", (subtotal, billable, width) => {
  expect(barWidthPercent(subtotal, billable)).toBe(width);
});
