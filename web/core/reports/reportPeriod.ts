/** The report's period: five presets or a custom range of local days. */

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

const DAY_MS = 86_400_000;

const iso = (ms: number) => new Date(ms).toISOString();

/** "today" and the custom range are local calendar days; weeks and months are UTC periods. */
export function presetRange(preset: ReportPreset, now: Date): ReportRange {
  const year = now.getUTCFullYear();
  const month = now.getUTCMonth();
  // Monday of the current UTC week: the weekday counts from Sunday = 0.
  const weekStart = Date.UTC(year, month, now.getUTCDate() - ((now.getUTCDay() + 6) % 7));
  switch (preset) {
    case "today":
      return {
        start: iso(localMidnight(now.getFullYear(), now.getMonth(), now.getDate())),
        end: iso(localMidnight(now.getFullYear(), now.getMonth(), now.getDate() + 1)),
      };
    case "this-week":
      return { start: iso(weekStart), end: iso(weekStart + 7 * DAY_MS) };
    case "last-week":
      return { start: iso(weekStart - 7 * DAY_MS), end: iso(weekStart) };
    case "this-month":
      return { start: iso(Date.UTC(year, month, 1)), end: iso(Date.UTC(year, month + 1, 1)) };
    case "last-month":
      return { start: iso(Date.UTC(year, month - 1, 1)), end: iso(Date.UTC(year, month, 1)) };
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
    if (start !== undefined && end !== undefined) return { start: iso(start), end: iso(end) };
  }
  return presetRange(period.selectedPreset, now);
}

/** Whether a session started inside the range, compared as text like the stored timestamps. */
export function startsInRange(startedAt: string, range: ReportRange): boolean {
  return startedAt >= range.start && startedAt < range.end;
}
