import { money } from "../format";
import type { Session } from "../records";
import type { ReportRange } from "./reportPeriod";
import { reportSessions, UNKNOWN_CUSTOMER } from "./reportRows";
import { MS_PER_HOUR, NO_ROUNDING, sessionBilling, type SessionRounding } from "./rounding";

export const CSV_MIME_TYPE = "text/csv;charset=utf-8";
export const CSV_COLUMNS = ["Customer", "Date", "Start", "End", "Duration", "Rate", "Currency", "Subtotal", "Description"];
/** Added at the end while sessions are rounded, so the columns before keep their places. */
export const CSV_ROUNDED_COLUMNS = ["Rounded hours", "Rounded subtotal"];
/** Spreadsheet programs read the file as UTF-8 (names such as "Müller") only with this mark. */
export const UTF8_BOM = "\uFEFF";

const twoDigits = (value: number) => String(value).padStart(2, "0");
const localDate = (ms: number) => {
  const date = new Date(ms);
  return `${String(date.getFullYear()).padStart(4, "0")}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
};

/** "time-report-2026-12-01-to-2026-12-31.csv": the range's first and last local days. */
export function csvFileName(range: ReportRange): string {
  const start = Date.parse(range.start);
  const end = Math.max(start, Date.parse(range.end) - 1);
  return `time-report-${localDate(start)}-to-${localDate(end)}.csv`;
}

// Spreadsheets run a field that starts with one of these (after blanks and control characters) as a formula.
const FORMULA_START = /^[\u0000-\u001f ]*[=+\-@]/;
const NEEDS_QUOTES = /["\n\r,]/;

/** Neutralises formula starts with an apostrophe, then quotes fields holding quotes, commas or line breaks. */
export function escapeCsvField(field: string): string {
  const safe = FORMULA_START.test(field) ? `'${field}` : field;
  return NEEDS_QUOTES.test(safe) ? `"${safe.replaceAll('"', '""')}"` : safe;
}

/** How the local date and times are written; the runtime's default locale unless given. */
export interface CsvDateFormats {
  date: (instant: Date) => string;
  time: (instant: Date) => string;
}

export function defaultCsvDateFormats(locale?: string): CsvDateFormats {
  const dateFormat = new Intl.DateTimeFormat(locale, { dateStyle: "short" });
  const timeFormat = new Intl.DateTimeFormat(locale, { timeStyle: "short" });
  // Formatting is most of an export's cost, and a short date depends only on the local day, a
  // short time only on the local hour and minute: each is formatted once.
  const dates = new Map<number, string>();
  const times = new Map<number, string>();
  const once = (cache: Map<number, string>, key: number, format: () => string) => {
    let text = cache.get(key);
    if (text === undefined) cache.set(key, (text = format()));
    return text;
  };
  return {
    date: (instant) => once(dates, instant.getFullYear() * 10_000 + instant.getMonth() * 100 + instant.getDate(), () => dateFormat.format(instant)),
    time: (instant) => once(times, instant.getHours() * 60 + instant.getMinutes(), () => timeFormat.format(instant)),
  };
}

export interface CsvOptions {
  formats?: CsvDateFormats;
  rounding?: SessionRounding;
}

const asMoney = (cents: number) => money(cents / 100);

/**
 * A byte-order mark, then the finished, not deleted sessions of the range, one line each in the
 * given order, under the header line; lines joined with line feeds, none after the last. Each
 * amount is the session's own, in whole cents, as the report adds them up.
 */
export function buildCsv(
  sessions: readonly Session[],
  customerNames: ReadonlyMap<string, string>,
  range: ReportRange,
  { formats = defaultCsvDateFormats(), rounding = NO_ROUNDING }: CsvOptions = {},
): string {
  const rounded = rounding.mode !== "none";
  const lines = [(rounded ? [...CSV_COLUMNS, ...CSV_ROUNDED_COLUMNS] : CSV_COLUMNS).join(",")];
  for (const session of reportSessions(sessions, range)) {
    const endedAt = session.endedAt!;
    const billing = sessionBilling(session.startedAt, endedAt, session.hourlyRateSnapshot, rounding);
    const start = new Date(session.startedAt);
    const fields = [
      customerNames.get(session.customerId) ?? UNKNOWN_CUSTOMER,
      formats.date(start),
      formats.time(start),
      formats.time(new Date(endedAt)),
      money(billing.exactMs / MS_PER_HOUR),
      money(session.hourlyRateSnapshot),
      session.currencySnapshot,
      asMoney(billing.exactCents),
      session.description,
    ];
    if (rounded) fields.push(money(billing.billedMs / MS_PER_HOUR), asMoney(billing.billedCents));
    lines.push(fields.map(escapeCsvField).join(","));
  }
  return UTF8_BOM + lines.join("\n");
}
