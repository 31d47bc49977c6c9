import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import type { Session } from "../records";
import type { StoreCommit } from "../store";
import { testCustomer, testSession } from "../testRecords";
import { ImportFileError } from "./csvText";
import { planImport, readImportFile, type ImportContext, type ImportPreview } from "./importPlan";
import { importRecords, writeImport } from "./importWrite";

const fixture = (name: string) => readFileSync(resolve("web/core/import/fixtures", name), "utf8");
const iso = (ms: number) => new Date(ms).toISOString();

/** The planned sessions as text, easy to read in a failure. */
const planned = (preview: ImportPreview) =>
  preview.sessions.map(({ line, customerName, startedAtMs, endedAtMs, description, hourlyRate, currency }) => ({
    line,
    customerName,
    span: `${iso(startedAtMs)} ${iso(endedAtMs)}`,
    description,
    hourlyRate,
    currency,
  }));

const acme = testCustomer({ id: "c-acme", ownerUserId: "u1", name: "acme studio", hourlyRate: 90, currency: "EUR" });
// Already stored: 2026-12-04 14:00-15:00 in Auckland (UTC+13 in December).
const tracked = testSession({ id: "s-old", customerId: "c-acme", startedAt: "2026-12-04T01:00:00.000Z", endedAt: "2026-12-04T02:00:00.000Z" });
const context = (fields: Partial<ImportContext> = {}): ImportContext => ({ customers: [acme], sessions: [tracked], timeZone: "Pacific/Auckland", ...fields });

describe("Toggl Track detailed report", () => {
  const preview = planImport(readImportFile(fixture("toggl-detailed.csv")), context());

  it("plans each readable row in the user's zone, matching customers by name and naming new ones", () => {
    expect(preview.format).toBe("toggl");
    expect(planned(preview)).toEqual([
      { line: 2, customerName: "Acme Studio", span: "2026-11-30T20:00:00.000Z 2026-11-30T21:30:00.000Z", description: "Website: Design review, round 2", hourlyRate: 100, currency: "USD" },
      { line: 3, customerName: "Müller GmbH", span: "2026-12-01T10:30:00.000Z 2026-12-01T11:15:00.000Z", description: 'Call with "Hans"', hourlyRate: 0, currency: "USD" },
      { line: 4, customerName: "Nordlicht", span: "2026-12-01T19:00:00.000Z 2026-12-01T20:00:00.000Z", description: "Notes\nover two lines", hourlyRate: 120, currency: "USD" },
    ]);
    expect(preview.newCustomers).toEqual([
      { name: "Müller GmbH", hourlyRate: 0, currency: "USD" },
      { name: "Nordlicht", hourlyRate: 120, currency: "USD" },
    ]);
    expect(preview.laidOut).toBe(false);
  });

  it("skips rows matching a stored session or an earlier row, and refuses the rest with their lines", () => {
    expect(preview.duplicates.map(({ line }) => line)).toEqual([8, 9]);
    expect(preview.refused).toEqual([
      { line: 6, reason: 'Start date "2026-13-01" is not a date' },
      { line: 7, reason: "The end is not after the start" },
    ]);
  });

  it("does not count a deleted session as a duplicate", () => {
    const deleted = { ...tracked, deletedAt: "2026-12-05T00:00:00.000Z" };
    expect(planImport(readImportFile(fixture("toggl-detailed.csv")), context({ sessions: [deleted] })).duplicates.map(({ line }) => line)).toEqual([9]);
  });
});

describe("Clockify detailed report", () => {
  const file = readImportFile(fixture("clockify-detailed.csv"));
  const newYork = context({ timeZone: "America/New_York" });

  it("asks for the date order when every day is 12 or less, and plans nothing until told", () => {
    const preview = planImport(file, newYork);
    expect(preview.format).toBe("clockify");
    expect(preview.dateOrder).toBe("unknown");
    expect(preview.sessions).toEqual([]);
  });

  it("reads the answered order, 12-hour times, decimal commas and a night across the clock change", () => {
    const preview = planImport(file, { ...newYork, dateOrder: "day-first" });
    expect(planned(preview)).toEqual([
      // 01:30 EST to 03:30 EDT on the night New York moves its clocks forward: one hour of work.
      { line: 2, customerName: "Acme Studio", span: "2026-03-08T06:30:00.000Z 2026-03-08T07:30:00.000Z", description: "Relaunch: Night shift over the clock change", hourlyRate: 80, currency: "EUR" },
      { line: 3, customerName: "Support", span: "2026-04-03T13:00:00.000Z 2026-04-03T16:15:00.000Z", description: "Tickets; e-mails", hourlyRate: 64, currency: "EUR" },
    ]);
    expect(preview.refused).toEqual([{ line: 4, reason: `Start time "9 o'clock" is not a time` }]);
    expect(planImport(file, { ...newYork, dateOrder: "month-first" }).sessions[0].startedAtMs).toBe(Date.parse("2026-08-03T05:30:00.000Z"));
  });
});

describe("Harvest detailed report", () => {
  const preview = planImport(readImportFile(fixture("harvest-detailed.csv")), context({ customers: [], sessions: [], timeZone: "Asia/Kolkata" }));

  it("lays rows without start times end to end from 09:00 local on their day, in file order", () => {
    expect(preview.format).toBe("harvest");
    expect(preview.laidOut).toBe(true);
    expect(planned(preview).map(({ line, span, description }) => [line, span, description])).toEqual([
      [2, "2026-12-01T03:30:00.000Z 2026-12-01T05:00:00.000Z", "Website: Wireframes, v2"],
      [3, "2026-12-01T05:00:00.000Z 2026-12-01T07:15:00.000Z", "Website: Feedback"],
      [4, "2026-12-02T03:30:00.000Z 2026-12-02T04:15:00.000Z", "Audit"],
      [5, "2026-12-01T07:15:00.000Z 2026-12-01T07:45:00.000Z", "Website: Late call"],
    ]);
    expect(preview.refused).toEqual([{ line: 6, reason: "The entry has no time" }]);
  });

  it("takes rate and currency from the rows, the currency from the end of its name", () => {
    expect(preview.newCustomers).toEqual([
      { name: "Acme Studio", hourlyRate: 100, currency: "USD" },
      { name: "Nordlicht", hourlyRate: 90, currency: "EUR" },
    ]);
  });
});

describe("recognising a file", () => {
  it("finds the columns by name in any order and case", () => {
    const text = "end TIME,Start Time,start date,DESCRIPTION,Project,Client,Duration,End Date\n10:00,09:00,2026-12-01,Work,Web,Acme,01:00:00,2026-12-01\n";
    const preview = planImport(readImportFile(text), context({ customers: [], sessions: [], timeZone: "UTC" }));
    expect(planned(preview)).toEqual([
      { line: 2, customerName: "Acme", span: "2026-12-01T09:00:00.000Z 2026-12-01T10:00:00.000Z", description: "Web: Work", hourlyRate: null, currency: null },
    ]);
    expect(preview.newCustomers).toEqual([{ name: "Acme", hourlyRate: null, currency: null }]);
  });

  it("refuses a file of another kind, naming the trackers it reads", () => {
    expect(() => readImportFile("Customer,Date,Start,End\nAcme,2026-12-01,09:00,10:00\n")).toThrow(ImportFileError);
    expect(() => readImportFile("Customer,Date\n")).toThrow(/Toggl Track, Clockify or Harvest/);
  });
});

describe("writing an import", () => {
  it("writes batches of sessions with their queue entries, new customers first, and a second import of the file adds nothing", async () => {
    const rows = Array.from({ length: 7 }, (_, index) => `Beta,Web,Task ${index},2026-12-0${1 + index},09:00,2026-12-0${1 + index},10:30,01:30:00`);
    const file = readImportFile(["Client,Project,Description,Start date,Start time,End date,End time,Duration", ...rows].join("\n"));
    const preview = planImport(file, context());
    let ids = 0;
    const records = importRecords(preview, {
      ownerUserId: "u1",
      existingCustomers: [acme],
      answers: new Map([["Beta", { hourlyRate: 75, currency: "CHF" }]]),
      now: () => "2026-12-10T00:00:00.000Z",
      newId: () => `id-${++ids}`,
    });
    const commits: StoreCommit[] = [];
    const durabilities: (string | undefined)[] = [];
    const progress: number[] = [];
    const written = await writeImport(records, {
      store: { commit: async (change, options) => void (commits.push(change), durabilities.push(options?.durability)) },
      ownerUserId: "u1",
      batchSize: 3,
      onProgress: (done) => progress.push(done),
    });

    expect(written).toBe(7);
    expect(progress).toEqual([3, 6, 7]);
    // Each batch goes whole or not at all, so it need not wait for the disk.
    expect(durabilities).toEqual(["relaxed", "relaxed", "relaxed"]);
    expect(commits.map(({ customers = [], sessions = [], operations = [] }) => [customers.length, sessions.length, operations.length])).toEqual([
      [1, 3, 4],
      [0, 3, 3],
      [0, 1, 1],
    ]);
    const [beta] = records.customers;
    expect(beta).toMatchObject({ name: "Beta", hourlyRate: 75, currency: "CHF", ownerUserId: "u1", isActive: true });
    expect(records.sessions.every((session) => session.customerId === beta.id && session.currencySnapshot === "CHF" && session.source === "manual")).toBe(true);
    const operations = commits.flatMap(({ operations = [] }) => operations);
    expect(operations.map(({ operation, recordType, recordId }) => `${operation} ${recordType} ${recordId}`)).toEqual([
      `create customer ${beta.id}`,
      ...records.sessions.map((session) => `create session ${session.id}`),
    ]);

    const stored: Session[] = commits.flatMap(({ sessions = [] }) => sessions);
    const again = planImport(file, context({ customers: [acme, beta], sessions: stored }));
    expect([again.sessions.length, again.newCustomers.length, again.duplicates.length]).toEqual([0, 0, 7]);
  });

  it("refuses to create a customer the file does not price until the user has", () => {
    const file = readImportFile("Client,Project,Description,Start date,Start time,End date,End time,Duration\nBeta,,,2026-12-01,09:00,2026-12-01,10:00,01:00:00\n");
    const preview = planImport(file, context());
    const attempt = (answers: ReadonlyMap<string, { hourlyRate: number; currency: string }>) => () =>
      importRecords(preview, { ownerUserId: "u1", existingCustomers: [acme], answers });
    expect(attempt(new Map())).toThrow("Beta: Enter a rate of 0 or more");
    expect(attempt(new Map([["Beta", { hourlyRate: 50, currency: "eu" }]]))).toThrow("Beta: A currency needs three letters");
    expect(attempt(new Map([["Beta", { hourlyRate: 50, currency: "EUR" }]]))().sessions[0]).toMatchObject({ hourlyRateSnapshot: 50, currencySnapshot: "EUR" });
  });
});
