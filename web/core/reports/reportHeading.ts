import { REPORT_PRESETS, type ReportPeriod, type ReportRange } from "./reportPeriod";

export interface ReportHeading {
  /** The period's name: the preset's label, or the custom range's dates. */
  title: string;
  /** The first to the last day of the period; empty when the title already is the dates. */
  dates: string;
}

const isDateValue = (value: string) => /^\d{4}-\d{2}-\d{2}$/.test(value);

/** A custom range whose last day comes before its first: nothing can lie in it, and the user is told so. */
export function customRangeInverted(period: ReportPeriod): boolean {
  return period.isCustomRange && isDateValue(period.customStartDate) && isDateValue(period.customEndDate) && period.customStartDate > period.customEndDate;
}

/** The first to the last local day of a range (its end is the exclusive midnight after), in the locale's short form. */
export function formatRangeDays(range: ReportRange, locale?: string): string {
  const format = new Intl.DateTimeFormat(locale, { day: "numeric", month: "short", year: "numeric" });
  return format.formatRange(new Date(range.start), new Date(Date.parse(range.end) - 1));
}

/** What the report is about: "This week" with its dates, or a custom range named by its dates. */
export function reportHeading(period: ReportPeriod, range: ReportRange, locale?: string): ReportHeading {
  if (period.isCustomRange && isDateValue(period.customStartDate) && isDateValue(period.customEndDate)) {
    return { title: customRangeInverted(period) ? "Custom range" : formatRangeDays(range, locale), dates: "" };
  }
  const label = REPORT_PRESETS.find((preset) => preset.value === period.selectedPreset)?.label ?? "";
  return { title: label, dates: formatRangeDays(range, locale) };
}
