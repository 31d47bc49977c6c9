/** Dates, times, hours and amounts as the trackers write them. */

export type DateOrder = "day-first" | "month-first";

/** A date's numbers; `first` and `second` are day and month in an order the text alone may not tell. */
interface DateNumbers {
  year: number;
  first: number;
  second: number;
  /** The order the form itself gives (year first, or dotted European dates), if any. */
  order: DateOrder | "year-first" | null;
}

const YEAR_FIRST = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/;
const YEAR_LAST = /^(\d{1,2})([-/.])(\d{1,2})\2(\d{4}|\d{2})$/;

function dateNumbers(text: string): DateNumbers | null {
  const yearFirst = YEAR_FIRST.exec(text);
  if (yearFirst) return { year: Number(yearFirst[1]), first: Number(yearFirst[2]), second: Number(yearFirst[3]), order: "year-first" };
  const yearLast = YEAR_LAST.exec(text);
  if (!yearLast) return null;
  const year = Number(yearLast[4]) + (yearLast[4].length === 2 ? 2000 : 0);
  return { year, first: Number(yearLast[1]), second: Number(yearLast[3]), order: yearLast[2] === "." ? "day-first" : null };
}

/**
 * The day and month order of the dates written day and month first: the one a date with a number
 * above 12 proves, "unknown" when every such date would read either way, and "not-needed" when no
 * date leaves the order open.
 */
export function dateOrderOf(dates: Iterable<string>): DateOrder | "unknown" | "not-needed" {
  let open = false;
  for (const text of dates) {
    const numbers = dateNumbers(text.trim());
    if (!numbers || numbers.order !== null) continue;
    if (numbers.first > 12) return "day-first";
    if (numbers.second > 12) return "month-first";
    open = true;
  }
  return open ? "unknown" : "not-needed";
}

export interface CalendarDate {
  year: number;
  month: number;
  day: number;
}

/** The calendar date, or null when the text is not a real date in the given order. */
export function parseDate(text: string, order: DateOrder | null): CalendarDate | null {
  const numbers = dateNumbers(text.trim());
  if (!numbers) return null;
  const resolved = numbers.order ?? order;
  if (resolved === null) return null;
  const [month, day] = resolved === "day-first" ? [numbers.second, numbers.first] : [numbers.first, numbers.second];
  const probe = new Date(Date.UTC(numbers.year, month - 1, day));
  const real = probe.getUTCFullYear() === numbers.year && probe.getUTCMonth() === month - 1 && probe.getUTCDate() === day;
  return real ? { year: numbers.year, month, day } : null;
}

export interface ClockTime {
  hour: number;
  minute: number;
  second: number;
}

const TIME = /^(\d{1,2}):(\d{2})(?::(\d{2}))?\s*(?:([ap])\.?\s?m\.?)?$/i;

/** "14:05", "14:05:30", "2:05 PM", "02:05:30 pm". */
export function parseTime(text: string): ClockTime | null {
  const match = TIME.exec(text.trim());
  if (!match) return null;
  let hour = Number(match[1]);
  const minute = Number(match[2]);
  const second = Number(match[3] ?? 0);
  const meridiem = match[4]?.toLowerCase();
  if (meridiem) {
    if (hour < 1 || hour > 12) return null;
    hour = (hour % 12) + (meridiem === "p" ? 12 : 0);
  }
  return hour <= 23 && minute <= 59 && second <= 59 ? { hour, minute, second } : null;
}

/**
 * A plain amount: "1234.5", "1,234.50", "1.234,50", "12,5" (a single comma before one or two
 * digits, or any single comma in a `;` file, is a decimal comma). Currency signs and spaces are
 * dropped. Null when nothing numeric remains.
 */
export function parseAmount(text: string, decimalComma = false): number | null {
  const cleaned = text.replace(/[^\d.,-]/g, "");
  if (!/\d/.test(cleaned)) return null;
  const lastComma = cleaned.lastIndexOf(",");
  const lastPoint = cleaned.lastIndexOf(".");
  let normal: string;
  if (lastComma >= 0 && lastPoint >= 0) {
    normal = lastComma > lastPoint ? cleaned.replaceAll(".", "").replace(",", ".") : cleaned.replaceAll(",", "");
  } else if (lastComma >= 0) {
    const single = cleaned.indexOf(",") === lastComma;
    const decimals = cleaned.length - lastComma - 1;
    normal = single && (decimalComma || decimals !== 3) ? cleaned.replace(",", ".") : cleaned.replaceAll(",", "");
  } else {
    normal = cleaned;
  }
  if (!/^-?\d*\.?\d+$|^-?\d+\.$/.test(normal)) return null;
  const value = Number(normal);
  return Number.isFinite(value) ? value : null;
}

/** Hours as a decimal ("1.5", "1,5") or as hours and minutes ("1:30"); null when unreadable. */
export function parseHours(text: string, decimalComma = false): number | null {
  const clock = /^(\d+):(\d{2})(?::(\d{2}))?$/.exec(text.trim());
  if (clock) return Number(clock[1]) + Number(clock[2]) / 60 + Number(clock[3] ?? 0) / 3600;
  return parseAmount(text, decimalComma);
}
