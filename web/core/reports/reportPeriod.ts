/** The report's period: five presets or a custom range of local days. */

import { instantOf } from "../validation";

export const REPORT_PRESETS = [
  { value: "today", label: "Today" },
  { value: "this-week", label: "This week" },
  { value: "last-week", label: "Last week" },
  { value: "this-month", label: "This month" },
  { value: "last-month", label: "Last month" },
] as const;

export type ReportPreset = (typeof REPORT_PRESETS)[number]["value"];

export interface ReportPeriod {
  selectedPreset: ReportPreset;
  isCustomRange: boolean;
  /** Date input values (year-month-day); empty when cleared. */
  customStartDate: string;
  customEndDate: string;
}

/** Start inclusive, end exclusive, both as UTC timestamps in the form sessions store. */
export interface ReportRange {
  start: string;
  end: string;
}

const iso = (ms: number) => new Date(ms).toISOString();

const between = (start: number, end: number): ReportRange => ({ start: iso(start), end: iso(end) });

/**
 * Every preset is a run of the user's local calendar days, weeks starting on Monday. Bounds are
 * local midnights, so a week or month across a daylight-saving change is an hour shorter or longer.
 */
export function presetRange(preset: ReportPreset, now: Date): ReportRange {
  const year = now.getFullYear();
  const month = now.getMonth();
  const day = now.getDate();
  // The weekday counts from Sunday = 0.
  const monday = day - ((now.getDay() + 6) % 7);
  const dayOfMonth = (offset: number) => localMidnight(year, month, offset);
  switch (preset) {
    case "today":
      return between(dayOfMonth(day), dayOfMonth(day + 1));
    case "this-week":
      return between(dayOfMonth(monday), dayOfMonth(monday + 7));
    case "last-week":
      return between(dayOfMonth(monday - 7), dayOfMonth(monday));
    case "this-month":
      return between(localMidnight(year, month, 1), localMidnight(year, month + 1, 1));
    case "last-month":
      return between(localMidnight(year, month - 1, 1), localMidnight(year, month, 1));
  }
}

/** Local midnight of a calendar day; days past the month's end roll over. */
function localMidnight(year: number, monthIndex: number, day: number): number {
  const date = new Date(0);
  // setFullYear, unlike the Date constructor, keeps the years 0 to 99 as they are.
  date.setFullYear(year, monthIndex, day);
  date.setHours(0, 0, 0, 0);
  return date.getTime();
}

/** Local midnight of a date input value, `dayOffset` days later; undefined for anything but a four-digit-year date. */
function dateValueMidnight(dateValue: string, dayOffset = 0): number | undefined {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dateValue);
  if (!match) return undefined;
  const [year, month, day] = match.slice(1).map(Number);
  return localMidnight(year, month - 1, day + dayOffset);
}

/**
 * The range in force: the custom days (end date included) when the custom range is on and both
 * dates are set, otherwise the selected preset. A start after the end gives an empty range.
 */
export function reportRange(period: ReportPeriod, now: Date): ReportRange {
  if (period.isCustomRange) {
    const start = dateValueMidnight(period.customStartDate);
    const end = dateValueMidnight(period.customEndDate, 1);
    if (start !== undefined && end !== undefined) return between(start, end);
  }
  return presetRange(period.selectedPreset, now);
}

/**
 * Whether a session started inside the range, compared as instants: a start pulled from the cloud
 * may carry "+00:00" or another offset, whose text does not sort with the range's. The range's
 * ends are read once, for a test over every session.
 */
export function startsInRange(range: ReportRange): (startedAt: string) => boolean {
  const start = instantOf(range.start);
  const end = instantOf(range.end);
  return (startedAt) => {
    const at = instantOf(startedAt);
    return at >= start && at < end;
  };
}
