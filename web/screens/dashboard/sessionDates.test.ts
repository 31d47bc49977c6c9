// East of UTC, so local and UTC dates differ around midnight. Set before any date is made.
process.env.TZ = "Asia/Tokyo";

import { expect, it } from "vitest";
import { dateInputValue, datetimeLocalToIso, editedInstant, formatSessionTime, isoToDatetimeLocal } from "./sessionDates";

it("reads and writes date-time inputs in local time, to the second", () => {
  expect(isoToDatetimeLocal("2025-03-01T15:05:00.000Z")).toBe("2025-03-02T00:05");
  expect(isoToDatetimeLocal("2025-03-01T15:05:59.999Z")).toBe("2025-03-02T00:05:59");
  expect(datetimeLocalToIso("2025-03-02T00:05")).toBe("2025-03-01T15:05:00.000Z");
  expect(datetimeLocalToIso(isoToDatetimeLocal("2025-12-31T23:59:30.000Z"))).toBe("2025-12-31T23:59:30.000Z");
});

it("keeps an edited time exact while its input is untouched", () => {
  expect(editedInstant("2025-03-02T00:05:59", "2025-03-01T15:05:59.999Z")).toBe("2025-03-01T15:05:59.999Z");
  expect(editedInstant("2025-03-02T00:06", "2025-03-01T15:05:59.999Z")).toBe("2025-03-01T15:06:00.000Z");
  expect(editedInstant("2025-03-02T00:06", null)).toBe("2025-03-01T15:06:00.000Z");
});

it.each(["", "2025-03-02", "2025-13-40T10:00", "+275760-09-13T00:00"])("passes %j through for validation to refuse", (value) => {
  expect(datetimeLocalToIso(value)).toBe(value);
});

it("gives the UTC date, which near midnight differs from the local one", () => {
  expect(dateInputValue(new Date("2025-03-01T16:00:00.000Z"))).toBe("2025-03-01");
});

it("shows history times as month/day hour:minute in local time, with the year outside the current one", () => {
  const now = new Date("2025-06-01T00:00:00.000Z");
  expect(formatSessionTime("2025-02-28T15:05:00.000Z", now)).toBe("3/1 00:05");
  expect(formatSessionTime("2025-12-10T02:30:00.000Z", now)).toBe("12/10 11:30");
  // Another year carries it, also where only the local date crosses into it.
  expect(formatSessionTime("2024-12-31T15:30:00.000Z", now)).toBe("1/1 00:30");
  expect(formatSessionTime("2024-12-31T14:30:00.000Z", now)).toBe("12/31/2024 23:30");
  expect(formatSessionTime("2026-01-10T02:30:00.000Z", now)).toBe("1/10/2026 11:30");
});
