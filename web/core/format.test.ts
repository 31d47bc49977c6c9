import { describe, expect, it } from "vitest";
import { formatElapsed, hoursBetween, money } from "./format";

describe("number helpers", () => {
  it.each([
    [0, "00:00:00"],
    [3_909_000, "01:05:09"],
    [3_599_999, "00:59:59"],
    [360_000_000, "100:00:00"],
    [-1, "00:00:00"],
  ])("formatElapsed(%i) is %s", (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });

  it.each([
    ["2025-03-01T10:00:00.000Z", "2025-03-01T11:30:00.000Z", 1.5],
    ["2025-03-01T11:30:00.000Z", "2025-03-01T10:00:00.000Z", -1.5],
    ["2025-03-01T10:00:00+02:00", "2025-03-01T08:30:00Z", 0.5],
    ["2025-03-01T10:00:00.000Z", "2025-03-01T10:00:01.000Z", 1 / 3600],
  ])("hoursBetween(%s, %s) is %d", (start, end, hours) => {
    expect(hoursBetween(start, end)).toBe(hours);
  });

  it.each([
    [2.5, "2.50"],
    [0, "0.00"],
    [1234.567, "1234.57"],
    [1.005, "1.00"], // the double just below 1.005
  ])("money(%d) is %s", (amount, text) => {
    expect(money(amount)).toBe(text);
  });
});
