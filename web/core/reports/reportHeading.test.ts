// West of UTC, so a range's local days differ from its UTC ones. Set before any date is made.
process.env.TZ = "America/Los_Angeles";

import { expect, it } from "vitest";
import { customRangeInverted, reportHeading } from "./reportHeading";
import type { ReportPeriod } from "./reportPeriod";

const period = (fields: Partial<ReportPeriod>): ReportPeriod => ({
  selectedPreset: "today",
  isCustomRange: false,
  customStartDate: "2026-12-01",
  customEndDate: "2026-12-15",
  ...fields,
});
const localDays = (first: number[], afterLast: number[]) => ({
  start: new Date(first[0], first[1], first[2]).toISOString(),
  end: new Date(afterLast[0], afterLast[1], afterLast[2]).toISOString(),
});
// ICU spaces the dash differently between versions.
const plain = (text: string) => text.replace(/\s*–\s*/g, "–").replace(/\s/g, " ");

it.each([
  ["a preset by its label and days", period({ selectedPreset: "this-week" }), localDays([2026, 11, 14], [2026, 11, 21]), "This week", "14–20 Dec 2026"],
  ["one day", period({}), localDays([2026, 11, 16], [2026, 11, 17]), "Today", "16 Dec 2026"],
  ["a month across the year", period({ selectedPreset: "last-month" }), localDays([2026, 11, 1], [2027, 0, 1]), "Last month", "1–31 Dec 2026"],
  ["a custom range by its days", period({ isCustomRange: true }), localDays([2026, 11, 1], [2026, 11, 16]), "1–15 Dec 2026", ""],
  ["a custom range over two years", period({ isCustomRange: true }), localDays([2026, 11, 28], [2027, 0, 4]), "28 Dec 2026–3 Jan 2027", ""],
  ["a custom range missing a date as its preset", period({ isCustomRange: true, customEndDate: "" }), localDays([2026, 11, 16], [2026, 11, 17]), "Today", "16 Dec 2026"],
])("names %s", (_case, chosen, range, title, dates) => {
  const heading = reportHeading(chosen, range, "en-GB");
  expect([plain(heading.title), plain(heading.dates)]).toEqual([title, dates]);
});

it.each([
  [{ isCustomRange: true, customStartDate: "2026-12-15", customEndDate: "2026-12-01" }, true],
  [{ isCustomRange: true, customStartDate: "2026-12-15", customEndDate: "2026-12-15" }, false],
  [{ isCustomRange: false, customStartDate: "2026-12-15", customEndDate: "2026-12-01" }, false],
  [{ isCustomRange: true, customStartDate: "2026-12-15", customEndDate: "" }, false],
])("knows an inverted custom range: %j", (fields, inverted) => {
  expect(customRangeInverted(period(fields))).toBe(inverted);
  if (inverted) expect(reportHeading(period(fields), localDays([2026, 11, 15], [2026, 11, 2]), "en-GB")).toEqual({ title: "Custom range", dates: "" });
});
