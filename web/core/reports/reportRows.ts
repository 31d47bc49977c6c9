import type { Session } from "../records";
import { startsInRange, type ReportRange } from "./reportPeriod";
import { MS_PER_HOUR, NO_ROUNDING, sessionBilling, type SessionRounding } from "./rounding";

/** One customer's time and amount in one currency. */
export interface ReportRow {
  customerId: string;
  customerName: string;
  currency: string;
  hours: number;
  subtotal: number;
}

export interface CurrencyTotal {
  currency: string;
  total: number;
}

export const UNKNOWN_CUSTOMER = "Unknown customer";

/** Rounds to cents with halves going up; the epsilon makes 0.005, stored as 0.00499…, round up too. */
export function roundToCents(value: number): number {
  return Math.round((value + Number.EPSILON) * 100) / 100;
}

/** The finished, not deleted sessions that started in the range, in the given order. */
export function reportSessions(sessions: readonly Session[], range: ReportRange): Session[] {
  const inRange = startsInRange(range);
  return sessions.filter((session) => session.deletedAt === null && session.endedAt !== null && inRange(session.startedAt));
}

const compareText = new Intl.Collator().compare;

/**
 * Hours and amounts per customer and currency, at the rate each session recorded. Each session
 * earns its (rounded) hours times its rate in whole cents, and a row adds those cents, so the
 * report and the CSV's per-session amounts agree to the cent. Rows are ordered by name, then currency.
 */
export function buildReportRows(
  sessions: readonly Session[],
  customerNames: ReadonlyMap<string, string>,
  range: ReportRange,
  rounding: SessionRounding = NO_ROUNDING,
): ReportRow[] {
  const rows = new Map<string, { row: ReportRow; ms: number; cents: number }>();
  for (const session of reportSessions(sessions, range)) {
    const key = `${session.customerId}:${session.currencySnapshot}`;
    let sums = rows.get(key);
    if (!sums) {
      const row = {
        customerId: session.customerId,
        customerName: customerNames.get(session.customerId) ?? UNKNOWN_CUSTOMER,
        currency: session.currencySnapshot,
        hours: 0,
        subtotal: 0,
      };
      rows.set(key, (sums = { row, ms: 0, cents: 0 }));
    }
    const { billedMs, billedCents } = sessionBilling(session.startedAt, session.endedAt!, session.hourlyRateSnapshot, rounding);
    sums.ms += billedMs;
    sums.cents += billedCents;
  }
  return [...rows.values()]
    .map(({ row, ms, cents }) => ({ ...row, hours: roundToCents(ms / MS_PER_HOUR), subtotal: cents / 100 }))
    .sort((a, b) => compareText(a.customerName, b.customerName) || compareText(a.currency, b.currency));
}

/** Each currency's rounded subtotals added up, rounding after each step; in code order. */
export function buildCurrencyTotals(rows: readonly ReportRow[]): CurrencyTotal[] {
  const totals = new Map<string, number>();
  for (const row of rows) totals.set(row.currency, roundToCents((totals.get(row.currency) ?? 0) + row.subtotal));
  return [...totals].map(([currency, total]) => ({ currency, total })).sort((a, b) => compareText(a.currency, b.currency));
}

/** One currency's billable amount, hours and average rate: money is never added across currencies. */
export interface CurrencySummary {
  currency: string;
  billable: number;
  hours: number;
  averageRate: number;
}

export interface ReportSummary {
  totalHours: number;
  rowCount: number;
  /** The largest billable amount first, ties in code order. */
  currencies: CurrencySummary[];
}

/** The tiles: sums of the rounded row values, not rounded again; amounts and rates per currency. */
export function summarizeReport(rows: readonly ReportRow[], totals: readonly CurrencyTotal[]): ReportSummary {
  const hoursIn = (currency: string) => rows.reduce((sum, row) => (row.currency === currency ? sum + row.hours : sum), 0);
  const currencies = totals
    .map(({ currency, total }) => {
      const hours = hoursIn(currency);
      return { currency, billable: total, hours, averageRate: hours === 0 ? 0 : total / hours };
    })
    .sort((a, b) => b.billable - a.billable || compareText(a.currency, b.currency));
  return { totalHours: rows.reduce((sum, row) => sum + row.hours, 0), rowCount: rows.length, currencies };
}

/** A row's bar: its share of its currency's billable sum in percent, at least 12, and 0 when nothing is billable. */
export function barWidthPercent(subtotal: number, billable: number): number {
  return billable === 0 ? 0 : Math.max(12, (subtotal / billable) * 100);
}
