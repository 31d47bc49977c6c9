import { describe, expect, it } from "vitest";
import { testSession } from "../testRecords";
import { buildCsv, CSV_COLUMNS, csvFileName, escapeCsvField, type CsvDateFormats } from "./csvExport";

describe("escapeCsvField", () => {
  it.each([
    ["plain", "plain"],
    ["", ""],
    ["=SUM(A1)", "'=SUM(A1)"],
    ["+1", "'+1"],
    ["-5.00", "'-5.00"],
    ["@cmd", "'@cmd"],
    ["   -x", "'   -x"],
    ["\t\r=1", `"'\t\r=1"`],
    ["\u0000@x", "'\u0000@x"],
    ["a=b", "a=b"],
    ["x -y", "x -y"],
    ["a,b", '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ["line\nbreak", '"line\nbreak"'],
    ["carriage\rreturn", '"carriage\rreturn"'],
    ['=HYPERLINK("x","y")', `"'=HYPERLINK(""x"",""y"")"`],
  ])("%j becomes %j", (field, expected) => {
    expect(escapeCsvField(field)).toBe(expected);
  });
});

describe("buildCsv", () => {
  const range = { start: "2025-03-01T00:00:00.000Z", end: "2025-03-02T00:00:00.000Z" };
  const names = new Map([["c1", "Acme, Inc."]]);
  // Fixed forms, so the test does not depend on the machine's locale or zone.
  const formats: CsvDateFormats = {
    date: (instant) => instant.toISOString().slice(0, 10),
    time: (instant) => instant.toISOString().slice(11, 16),
  };

  it("writes only the header line when no session is in range", () => {
    const outside = testSession({ startedAt: "2025-03-02T09:00:00.000Z", endedAt: "2025-03-02T10:00:00.000Z" });
    expect(buildCsv([outside], names, range, { formats })).toBe("\uFEFFCustomer,Date,Start,End,Duration,Rate,Currency,Subtotal,Description");
    expect(CSV_COLUMNS).toHaveLength(9);
  });

  it("writes finished, not deleted sessions in list order with per-session amounts from the unrounded hours", () => {
    const sessions = [
      testSession({ id: "late", startedAt: "2025-03-01T14:00:00.000Z", endedAt: "2025-03-01T14:20:00.000Z", hourlyRateSnapshot: 100.5, description: "=1+1" }),
      testSession({ id: "running", startedAt: "2025-03-01T13:00:00.000Z", endedAt: null }),
      testSession({ id: "deleted", startedAt: "2025-03-01T12:00:00.000Z", deletedAt: "2025-03-01T12:30:00.000Z" }),
      testSession({
        id: "early",
        customerId: "gone",
        startedAt: "2025-03-01T09:00:00.000Z",
        endedAt: "2025-03-01T10:30:00.000Z",
        currencySnapshot: "USD",
        description: 'notes, "quoted"\nsecond line',
      }),
    ];
    expect(buildCsv(sessions, names, range, { formats }).split("\n")).toEqual([
      "\uFEFFCustomer,Date,Start,End,Duration,Rate,Currency,Subtotal,Description",
      // 1/3 h at 100.50: 33.50 from the unrounded hours (0.33 × 100.50 would give 33.17).
      '"Acme, Inc.",2025-03-01,14:00,14:20,0.33,100.50,EUR,33.50,\'=1+1',
      'Unknown customer,2025-03-01,09:00,10:30,1.50,80.00,USD,120.00,"notes, ""quoted""',
      'second line"',
    ]);
  });

  it("formats dates and times in the runtime's locale by default, each day and minute on its own", () => {
    const starts = ["2025-03-01T09:00:00.000Z", "2025-03-02T09:00:00.000Z", "2025-03-02T09:01:00.000Z", "2025-03-02T21:01:00.000Z", "2024-03-02T09:00:00.000Z"];
    const sessions = starts.map((startedAt, index) =>
      testSession({ id: `s${index}`, startedAt, endedAt: new Date(Date.parse(startedAt) + 3_600_000).toISOString() }),
    );
    const date = new Intl.DateTimeFormat(undefined, { dateStyle: "short" });
    const time = new Intl.DateTimeFormat(undefined, { timeStyle: "short" });
    const lines = buildCsv(sessions, names, { start: "2024-01-01T00:00:00.000Z", end: "2026-01-01T00:00:00.000Z" }).split("\n").slice(1);
    expect(lines.map((line) => line.split(",").slice(2, 5))).toEqual(
      sessions.map((session) => [date.format(new Date(session.startedAt)), time.format(new Date(session.startedAt)), time.format(new Date(session.endedAt!))]),
    );
  });

  it("adds the rounded hours and subtotal at the end while rounding is on", () => {
    const sessions = [
      testSession({ id: "a", startedAt: "2025-03-01T09:00:00.000Z", endedAt: "2025-03-01T09:07:30.000Z", hourlyRateSnapshot: 60, description: "Müller" }),
      testSession({ id: "b", startedAt: "2025-03-01T11:00:00.000Z", endedAt: "2025-03-01T11:07:29.999Z", hourlyRateSnapshot: 60 }),
    ];
    expect(buildCsv(sessions, names, range, { formats, rounding: { mode: "nearest", minutes: 15 } }).split("\n")).toEqual([
      "\uFEFFCustomer,Date,Start,End,Duration,Rate,Currency,Subtotal,Description,Rounded hours,Rounded subtotal",
      '"Acme, Inc.",2025-03-01,09:00,09:07,0.13,60.00,EUR,7.50,Müller,0.25,15.00',
      '"Acme, Inc.",2025-03-01,11:00,11:07,0.12,60.00,EUR,7.50,,0.00,0.00',
    ]);
  });
});

describe("csvFileName", () => {
  it.each([
    ["2026-12-01T00:00", "2027-01-01T00:00", "time-report-2026-12-01-to-2026-12-31.csv"],
    ["2026-12-16T00:00", "2026-12-17T00:00", "time-report-2026-12-16-to-2026-12-16.csv"],
    ["2026-12-20T00:00", "2026-12-18T00:00", "time-report-2026-12-20-to-2026-12-20.csv"],
  ])("names the local days from %s to before %s", (start, end, name) => {
    // Local midnights, as the report's ranges are.
    expect(csvFileName({ start: new Date(start).toISOString(), end: new Date(end).toISOString() })).toBe(name);
  });
});
