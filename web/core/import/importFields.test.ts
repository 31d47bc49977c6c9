import { describe, expect, it } from "vitest";
import { ImportFileError, parseCsv } from "./csvText";
import { dateOrderOf, parseAmount, parseDate, parseHours, parseTime } from "./importFields";
import { instantToWallTime, wallTimeToInstant } from "./localTime";

describe("parseCsv", () => {
  it("reads quoted fields with delimiters, doubled quotes and line breaks, and counts file lines", () => {
    const table = parseCsv('\uFEFFA,B\r\n"x, y","say ""hi"""\n\n"two\nlines",z\nlast,');
    expect(table.delimiter).toBe(",");
    expect(table.header).toEqual(["A", "B"]);
    expect(table.records).toEqual([
      { line: 2, fields: ["x, y", 'say "hi"'] },
      { line: 4, fields: ["two\nlines", "z"] },
      { line: 6, fields: ["last", ""] },
    ]);
  });

  it("takes the semicolon when the header holds more of them than commas", () => {
    const table = parseCsv('Project;"Billable Rate (EUR)";Notes\nWeb;80,50;"a; b, c"');
    expect(table.delimiter).toBe(";");
    expect(table.records[0].fields).toEqual(["Web", "80,50", "a; b, c"]);
  });

  it.each([
    ["an empty file", "", "The file is empty."],
    ["a quote never closed", 'A,B\n1,"open\n2,3', "A quoted field starting on line 2 is never closed."],
    ["more rows than allowed", "A\n1\n2\n3\n", "The file has more than 2 rows."],
  ])("refuses %s", (_case, text, message) => {
    expect(() => parseCsv(text, 2)).toThrow(new ImportFileError(message));
  });

  it("accepts exactly the allowed number of rows", () => {
    expect(parseCsv("A\n1\n2\n", 2).records).toHaveLength(2);
  });
});

describe("dates, times and amounts as trackers write them", () => {
  it.each([
    [["2026-12-01", "2026-12-31"], "not-needed"],
    [["01.12.2026", "05.11.2026"], "not-needed"],
    [["03/04/2026", "12/11/2026"], "unknown"],
    [["03/04/2026", "13/04/2026"], "day-first"],
    [["03/04/2026", "04/13/2026"], "month-first"],
    [["2026-12-01", "05/06/2026"], "unknown"],
  ])("the order of %j is %s", (dates, order) => {
    expect(dateOrderOf(dates)).toBe(order);
  });

  it.each([
    ["2026-12-01", null, { year: 2026, month: 12, day: 1 }],
    ["2026/02/28", null, { year: 2026, month: 2, day: 28 }],
    ["03/04/2026", "day-first", { year: 2026, month: 4, day: 3 }],
    ["03/04/2026", "month-first", { year: 2026, month: 3, day: 4 }],
    ["03/04/26", "month-first", { year: 2026, month: 3, day: 4 }],
    ["24.12.2026", "month-first", { year: 2026, month: 12, day: 24 }],
    ["03/04/2026", null, null],
    ["2026-02-29", null, null],
    ["31/04/2026", "day-first", null],
    ["2026-13-01", null, null],
    ["yesterday", "day-first", null],
  ] as const)("reads %s (%s) as %j", (text, order, date) => {
    expect(parseDate(text, order)).toEqual(date);
  });

  it.each([
    ["09:05", { hour: 9, minute: 5, second: 0 }],
    ["23:59:59", { hour: 23, minute: 59, second: 59 }],
    ["12:00:00 AM", { hour: 0, minute: 0, second: 0 }],
    ["12:30 PM", { hour: 12, minute: 30, second: 0 }],
    ["1:15 pm", { hour: 13, minute: 15, second: 0 }],
    ["09:00 a.m.", { hour: 9, minute: 0, second: 0 }],
    ["24:00", null],
    ["13:00 PM", null],
    ["9.30", null],
  ])("reads the time %s as %j", (text, time) => {
    expect(parseTime(text)).toEqual(time);
  });

  it.each([
    ["150.00", false, 150],
    ["1,234.50", false, 1234.5],
    ["1.234,50", false, 1234.5],
    ["80,5", false, 80.5],
    ["1,500", false, 1500],
    ["1,500", true, 1.5],
    ["$ 99.90", false, 99.9],
    ["", false, null],
    ["n/a", false, null],
    ["1.2.3", false, null],
  ])("reads the amount %j (decimal comma %s) as %s", (text, decimalComma, value) => {
    expect(parseAmount(text, decimalComma)).toBe(value);
  });

  it("reads hours as decimals or as hours and minutes", () => {
    expect([parseHours("1.5"), parseHours("1,25", true), parseHours("0:45"), parseHours("01:30:00")]).toEqual([1.5, 1.25, 0.75, 1.5]);
  });
});

describe("wall times of a time zone", () => {
  const at = (year: number, month: number, day: number, hour: number, minute = 0) => ({ year, month, day, hour, minute, second: 0 });

  it.each([
    ["Pacific/Kiritimati", at(2026, 12, 1, 9), "2026-11-30T19:00:00.000Z"],
    ["Pacific/Auckland", at(2026, 12, 1, 9), "2026-11-30T20:00:00.000Z"],
    ["Pacific/Auckland", at(2026, 7, 1, 9), "2026-06-30T21:00:00.000Z"],
    ["America/Los_Angeles", at(2026, 12, 31, 23, 30), "2027-01-01T07:30:00.000Z"],
    ["Asia/Kolkata", at(2026, 12, 1, 9), "2026-12-01T03:30:00.000Z"],
    // New York moves its clocks from 02:00 to 03:00 on 2026-03-08 and back from 02:00 to 01:00 on 2026-11-01.
    ["America/New_York", at(2026, 3, 8, 1, 30), "2026-03-08T06:30:00.000Z"],
    ["America/New_York", at(2026, 3, 8, 2, 30), "2026-03-08T07:30:00.000Z"],
    ["America/New_York", at(2026, 3, 8, 3, 30), "2026-03-08T07:30:00.000Z"],
    ["America/New_York", at(2026, 11, 1, 1, 30), "2026-11-01T05:30:00.000Z"],
    ["America/New_York", at(2026, 11, 1, 2, 30), "2026-11-01T07:30:00.000Z"],
    // Auckland moves its clocks back from 03:00 to 02:00 on 2026-04-05 (14:00 UTC the day before):
    // an hour before, summer time still holds, though the UTC midnight beginning that day comes after the change.
    ["Pacific/Auckland", at(2026, 4, 5, 1), "2026-04-04T12:00:00.000Z"],
    ["Pacific/Auckland", at(2026, 4, 4, 23), "2026-04-04T10:00:00.000Z"],
    ["Pacific/Auckland", at(1990, 6, 15, 9), "1990-06-14T21:00:00.000Z"],
    ["Australia/Lord_Howe", at(2026, 1, 15, 9), "2026-01-14T22:00:00.000Z"],
    // Samoa went from UTC-10 to UTC+14 at the end of 2011-12-29: the 30th never happened there.
    ["Pacific/Apia", at(2011, 12, 29, 9), "2011-12-29T19:00:00.000Z"],
    ["Pacific/Apia", at(2011, 12, 31, 9), "2011-12-30T19:00:00.000Z"],
  ])("%s %j is %s", (zone, wall, iso) => {
    expect(new Date(wallTimeToInstant(wall, zone)).toISOString()).toBe(iso);
  });

  it("gives back the wall time it was read from, on every quarter hour of a daylight-saving day", () => {
    for (let minutes = 0; minutes < 24 * 60; minutes += 15) {
      const wall = at(2026, 4, 5, Math.floor(minutes / 60), minutes % 60);
      // Auckland moves its clocks back from 03:00 to 02:00 on 2026-04-05: every time of the day exists.
      expect(instantToWallTime(wallTimeToInstant(wall, "Pacific/Auckland"), "Pacific/Auckland")).toEqual(wall);
    }
  });
});
