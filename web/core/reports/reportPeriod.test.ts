// Local days in a zone east of UTC: Tokyo, nine hours ahead all year. Set before any date is made.
process.env.TZ = "Asia/Tokyo";

import { describe, expect, it } from "vitest";
import { presetRange, reportRange, startsInRange, type ReportPeriod, type ReportPreset } from "./reportPeriod";

const period = (fields: Partial<ReportPeriod>): ReportPeriod => ({
  selectedPreset: "today",
  isCustomRange: false,
  customStartDate: "",
  customEndDate: "",
  ...fields,
});

it("runs in Tokyo time", () => {
  expect(new Date("2025-03-01T00:00:00.000Z").getTimezoneOffset()).toBe(-540);
});

describe("preset ranges", () => {
  it.each<[string, ReportPreset, string, string]>([
    // Local days: 00:30 Tokyo on 3 March is still 2 March in UTC.
    ["2025-03-02T15:30:00.000Z", "today", "2025-03-02T15:00:00.000Z", "2025-03-03T15:00:00.000Z"],
    ["2025-03-03T14:59:59.999Z", "today", "2025-03-02T15:00:00.000Z", "2025-03-03T15:00:00.000Z"],
    ["2025-03-03T15:00:00.000Z", "today", "2025-03-03T15:00:00.000Z", "2025-03-04T15:00:00.000Z"],
    // UTC weeks from Monday: 00:30 on Monday 3 March in Tokyo is Sunday in UTC, so the week before.
    ["2025-03-02T15:30:00.000Z", "this-week", "2025-02-24T00:00:00.000Z", "2025-03-03T00:00:00.000Z"],
    ["2025-03-03T00:00:00.000Z", "this-week", "2025-03-03T00:00:00.000Z", "2025-03-10T00:00:00.000Z"],
    ["2025-03-09T23:59:59.999Z", "this-week", "2025-03-03T00:00:00.000Z", "2025-03-10T00:00:00.000Z"],
    ["2025-03-05T12:00:00.000Z", "last-week", "2025-02-24T00:00:00.000Z", "2025-03-03T00:00:00.000Z"],
    // Across a year end: Wednesday 1 January 2025 belongs to the week of Monday 30 December.
    ["2025-01-01T10:00:00.000Z", "this-week", "2024-12-30T00:00:00.000Z", "2025-01-06T00:00:00.000Z"],
    ["2025-01-01T10:00:00.000Z", "last-week", "2024-12-23T00:00:00.000Z", "2024-12-30T00:00:00.000Z"],
    // UTC months: 05:00 on 1 March in Tokyo is still February in UTC; February of a leap year.
    ["2025-02-28T20:00:00.000Z", "this-month", "2025-02-01T00:00:00.000Z", "2025-03-01T00:00:00.000Z"],
    ["2024-03-01T00:00:00.000Z", "last-month", "2024-02-01T00:00:00.000Z", "2024-03-01T00:00:00.000Z"],
    ["2025-01-31T23:59:59.999Z", "this-month", "2025-01-01T00:00:00.000Z", "2025-02-01T00:00:00.000Z"],
    ["2025-01-15T00:00:00.000Z", "last-month", "2024-12-01T00:00:00.000Z", "2025-01-01T00:00:00.000Z"],
    ["2024-12-31T20:00:00.000Z", "this-month", "2024-12-01T00:00:00.000Z", "2025-01-01T00:00:00.000Z"],
  ])("at %s, %s runs from %s to %s", (now, preset, start, end) => {
    expect(presetRange(preset, new Date(now))).toEqual({ start, end });
  });
});

describe("custom range", () => {
  const now = new Date("2025-03-05T12:00:00.000Z");

  it("runs from local midnight of the start to local midnight after the end, including the end date", () => {
    expect(reportRange(period({ isCustomRange: true, customStartDate: "2025-02-28", customEndDate: "2025-03-01" }), now)).toEqual({
      start: "2025-02-27T15:00:00.000Z",
      end: "2025-03-01T15:00:00.000Z",
    });
  });

  it.each([
    ["custom off", { selectedPreset: "this-month", customStartDate: "2025-01-01", customEndDate: "2025-01-02" }],
    ["a cleared start", { selectedPreset: "this-month", isCustomRange: true, customEndDate: "2025-01-02" }],
    ["a cleared end", { selectedPreset: "this-month", isCustomRange: true, customStartDate: "2025-01-01" }],
    ["a malformed date", { selectedPreset: "this-month", isCustomRange: true, customStartDate: "+02025-01-01", customEndDate: "2025-01-02" }],
  ] as const)("falls back to the preset with %s", (_case, fields) => {
    expect(reportRange(period(fields), now)).toEqual(presetRange("this-month", now));
  });

  it("gives an empty range when the start is after the end", () => {
    const range = reportRange(period({ isCustomRange: true, customStartDate: "2025-03-03", customEndDate: "2025-03-01" }), now);
    for (const startedAt of ["2025-03-01T00:00:00.000Z", "2025-03-02T00:00:00.000Z", "2025-03-03T00:00:00.000Z"]) {
      expect(startsInRange(startedAt, range)).toBe(false);
    }
  });

  it("keeps years below 100 as typed", () => {
    const { start } = reportRange(period({ isCustomRange: true, customStartDate: "0050-01-01", customEndDate: "0050-01-01" }), now);
    // Local midnight of that day, whatever the zone's historical offset was.
    const local = new Date(start);
    expect([local.getFullYear(), local.getMonth(), local.getDate(), local.getHours(), local.getMinutes()]).toEqual([50, 0, 1, 0, 0]);
  });
});

it("includes the start and excludes the end", () => {
  const range = { start: "2025-03-03T00:00:00.000Z", end: "2025-03-10T00:00:00.000Z" };
  expect(
    ["2025-03-02T23:59:59.999Z", "2025-03-03T00:00:00.000Z", "2025-03-09T23:59:59.999Z", "2025-03-10T00:00:00.000Z"].map((at) =>
      startsInRange(at, range),
    ),
  ).toEqual([false, true, true, false]);
});
