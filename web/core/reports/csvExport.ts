import { hoursBetween, money } from "../format";
import type { Session } from "../records";
import type { ReportRange } from "./reportPeriod";
import { reportSessions, UNKNOWN_CUSTOMER } from "./reportRows";

export const CSV_FILE_NAME = "time-report.csv";
export const CSV_MIME_TYPE = "text/csv;charset=utf-8";
export const CSV_COLUMNS = ["Customer", "Date", "Start", "End", "Duration", "Rate", "Currency", "Subtotal", "Description"];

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

/**
 * The finished, not deleted sessions of the range, one line each in the given order, under the
 * header line; lines joined with line feeds, none after the last.
 */
export function buildCsv(
  sessions: readonly Session[],
  customerNames: ReadonlyMap<string, string>,
  range: ReportRange,
  formats: CsvDateFormats = defaultCsvDateFormats(),
): string {
  const lines = [CSV_COLUMNS.join(",")];
  for (const session of reportSessions(sessions, range)) {
    const endedAt = session.endedAt!;
    const hours = hoursBetween(session.startedAt, endedAt);
    const start = new Date(session.startedAt);
    const fields = [
      customerNames.get(session.customerId) ?? UNKNOWN_CUSTOMER,
      formats.date(start),
      formats.time(start),
      formats.time(new Date(endedAt)),
      money(hours),
      money(session.hourlyRateSnapshot),
      session.currencySnapshot,
      money(hours * session.hourlyRateSnapshot),
      session.description,
    ];
    lines.push(fields.map(escapeCsvField).join(","));
  }
  return lines.join("\n");
}
