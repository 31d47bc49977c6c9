// Local days in a zone east of UTC: Tokyo, nine hours ahead all year, unless a case sets its own
// zone. Set before any date is made.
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

/** Runs `body` with the page's local zone set to `zone`, then back in Tokyo. */
function inZone<T>(zone: string, body: () => T): T {
  process.env.TZ = zone;
  try {
    return body();
  } finally {
    process.env.TZ = "Asia/Tokyo";
  }
}

describe("preset ranges are local calendar days, weeks from Monday", () => {
  it.each<[string, string, number, ReportPreset, string, string]>([
    // zone, now, its local offset east of UTC in minutes, preset, start, end
    // Tokyo: 00:30 on Monday 3 March is Sunday in UTC, yet the week and the day are Monday's.
    ["Asia/Tokyo", "2025-03-02T15:30:00.000Z", 540, "today", "2025-03-02T15:00:00.000Z", "2025-03-03T15:00:00.000Z"],
    ["Asia/Tokyo", "2025-03-02T15:30:00.000Z", 540, "this-week", "2025-03-02T15:00:00.000Z", "2025-03-09T15:00:00.000Z"],
    ["Asia/Tokyo", "2025-03-02T14:59:59.999Z", 540, "this-week", "2025-02-23T15:00:00.000Z", "2025-03-02T15:00:00.000Z"],
    ["Asia/Tokyo", "2025-03-05T12:00:00.000Z", 540, "last-week", "2025-02-23T15:00:00.000Z", "2025-03-02T15:00:00.000Z"],
    // Kiritimati, fourteen hours ahead: 00:30 on 1 March is still 28 February in UTC.
    ["Pacific/Kiritimati", "2025-02-28T10:30:00.000Z", 840, "today", "2025-02-28T10:00:00.000Z", "2025-03-01T10:00:00.000Z"],
    ["Pacific/Kiritimati", "2025-02-28T10:30:00.000Z", 840, "this-month", "2025-02-28T10:00:00.000Z", "2025-03-31T10:00:00.000Z"],
    ["Pacific/Kiritimati", "2025-02-28T10:30:00.000Z", 840, "last-month", "2025-01-31T10:00:00.000Z", "2025-02-28T10:00:00.000Z"],
    ["Pacific/Kiritimati", "2025-02-28T10:30:00.000Z", 840, "this-week", "2025-02-23T10:00:00.000Z", "2025-03-02T10:00:00.000Z"],
    // Across a year end: Thursday 1 January 2026 belongs to the week of Monday 29 December.
    ["Pacific/Kiritimati", "2025-12-31T10:00:00.000Z", 840, "last-month", "2025-11-30T10:00:00.000Z", "2025-12-31T10:00:00.000Z"],
    ["Pacific/Kiritimati", "2025-12-31T10:00:00.000Z", 840, "this-week", "2025-12-28T10:00:00.000Z", "2026-01-04T10:00:00.000Z"],
    // Pago Pago, eleven hours behind: the evening of 28 February is 1 March in UTC.
    ["Pacific/Pago_Pago", "2025-03-01T10:30:00.000Z", -660, "today", "2025-02-28T11:00:00.000Z", "2025-03-01T11:00:00.000Z"],
    ["Pacific/Pago_Pago", "2025-03-01T10:30:00.000Z", -660, "this-month", "2025-02-01T11:00:00.000Z", "2025-03-01T11:00:00.000Z"],
    ["Pacific/Pago_Pago", "2025-03-01T10:30:00.000Z", -660, "last-month", "2025-01-01T11:00:00.000Z", "2025-02-01T11:00:00.000Z"],
    // 23:30 on Sunday 2 March is Monday in UTC, yet still the week of Monday 24 February.
    ["Pacific/Pago_Pago", "2025-03-03T10:30:00.000Z", -660, "this-week", "2025-02-24T11:00:00.000Z", "2025-03-03T11:00:00.000Z"],
    ["Pacific/Pago_Pago", "2025-03-03T10:30:00.000Z", -660, "last-week", "2025-02-17T11:00:00.000Z", "2025-02-24T11:00:00.000Z"],
    // Berlin springs forward on Sunday 30 March: that day has 23 hours, the week before it 167.
    ["Europe/Berlin", "2025-03-30T12:00:00.000Z", 120, "today", "2025-03-29T23:00:00.000Z", "2025-03-30T22:00:00.000Z"],
    ["Europe/Berlin", "2025-03-31T10:00:00.000Z", 120, "this-week", "2025-03-30T22:00:00.000Z", "2025-04-06T22:00:00.000Z"],
    ["Europe/Berlin", "2025-03-31T10:00:00.000Z", 120, "last-week", "2025-03-23T23:00:00.000Z", "2025-03-30T22:00:00.000Z"],
    ["Europe/Berlin", "2025-03-31T10:00:00.000Z", 120, "this-month", "2025-02-28T23:00:00.000Z", "2025-03-31T22:00:00.000Z"],
    // New York falls back on Sunday 2 November: that day has 25 hours.
    ["America/New_York", "2025-11-02T18:00:00.000Z", -300, "today", "2025-11-02T04:00:00.000Z", "2025-11-03T05:00:00.000Z"],
    ["America/New_York", "2025-11-02T18:00:00.000Z", -300, "this-week", "2025-10-27T04:00:00.000Z", "2025-11-03T05:00:00.000Z"],
    ["America/New_York", "2025-11-02T18:00:00.000Z", -300, "this-month", "2025-11-01T04:00:00.000Z", "2025-12-01T05:00:00.000Z"],
    // The evening of 31 October is November in UTC.
    ["America/New_York", "2025-11-01T01:30:00.000Z", -240, "this-month", "2025-10-01T04:00:00.000Z", "2025-11-01T04:00:00.000Z"],
    ["America/New_York", "2025-11-01T01:30:00.000Z", -240, "last-month", "2025-09-01T04:00:00.000Z", "2025-10-01T04:00:00.000Z"],
    // Auckland, far east with daylight saving in the southern summer; it ends on 6 April.
    ["Pacific/Auckland", "2025-03-31T12:00:00.000Z", 780, "this-month", "2025-03-31T11:00:00.000Z", "2025-04-30T12:00:00.000Z"],
    ["Pacific/Auckland", "2025-03-31T12:00:00.000Z", 780, "last-month", "2025-02-28T11:00:00.000Z", "2025-03-31T11:00:00.000Z"],
    ["Pacific/Auckland", "2025-03-31T12:00:00.000Z", 780, "this-week", "2025-03-30T11:00:00.000Z", "2025-04-06T12:00:00.000Z"],
  ])("in %s at %s (UTC%+d min), %s runs from %s to %s", (zone, now, offset, preset, start, end) => {
    inZone(zone, () => {
      // The zone is really in force: the local offset at that instant is the zone's.
      expect(-new Date(now).getTimezoneOffset()).toBe(offset);
      expect(presetRange(preset, new Date(now))).toEqual({ start, end });
    });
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
      expect(startsInRange(range)(startedAt)).toBe(false);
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
      startsInRange(range)(at),
    ),
  ).toEqual([false, true, true, false]);
});

// Starts pulled from the cloud come back with "+00:00", a trimmed fraction or another offset.
it.each([
  ["the first instant written with +00:00", "2025-03-03T00:00:00+00:00", true],
  ["the last millisecond with a trimmed fraction", "2025-03-09T23:59:59.9+00:00", true],
  ["the end written with +00:00", "2025-03-10T00:00:00+00:00", false],
  ["a start west of UTC that is already past the end", "2025-03-09T23:30:00-01:00", false],
  ["a start east of UTC that is still inside", "2025-03-10T00:30:00+01:00", true],
  ["a start east of UTC that is before the start", "2025-03-03T00:30:00+01:00", false],
  ["a start that is no instant", "2025-03-05", false],
])("compares %s as an instant", (_case, startedAt, inside) => {
  expect(startsInRange({ start: "2025-03-03T00:00:00.000Z", end: "2025-03-10T00:00:00.000Z" })(startedAt)).toBe(inside);
});
