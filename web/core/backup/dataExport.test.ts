import { describe, expect, it } from "vitest";
import { DEFAULT_TIMER_PREFERENCES, type Session } from "../records";
import { buildReportRows } from "../reports/reportRows";
import { testCustomer, testSession } from "../testRecords";
import { buildExport, ExportFileError, planRestore, readExport, type DataExport } from "./dataExport";

const acme = testCustomer({ id: "c-acme", ownerUserId: "u1", name: "Acme" });
const archived = testCustomer({ id: "c-old", ownerUserId: "u1", name: "Old Co", isActive: false, deletedAt: "2025-04-01T00:00:00.000Z" });
const worked = testSession({ id: "s-1", clientCreatedId: "s-1", source: "timer", customerId: "c-acme" });
const manual = testSession({ id: "s-2", clientCreatedId: "k-2", customerId: "c-old", startedAt: "2025-03-02T09:00:00.000Z", endedAt: "2025-03-02T11:30:00.000Z" });
const deleted = testSession({ id: "s-3", clientCreatedId: "k-3", customerId: "c-acme", deletedAt: "2025-03-03T00:00:00.000Z", updatedAt: "2025-03-03T00:00:00.000Z" });
const preferences = { ...DEFAULT_TIMER_PREFERENCES, idleThresholdMinutes: 25 };
const otherOwners = testSession({ id: "s-x", ownerUserId: "u9" });

const exported = () =>
  JSON.stringify(buildExport("u1", { customers: [acme, archived], sessions: [worked, manual, deleted, otherOwners], preferences }, "2025-04-02T00:00:00.000Z"));

describe("export and restore", () => {
  it("round-trips every customer and session of the owner, archived and deleted ones included, with the preferences", () => {
    const { data, refused } = readExport(exported());
    expect(refused).toEqual([]);
    expect(data.customers).toEqual([acme, archived]);
    expect(data.sessions).toEqual([worked, manual, deleted]);
    expect(data.preferences).toEqual(preferences);
    const plan = planRestore(data, { ownerUserId: "u1", customers: [], sessions: [] });
    expect(plan.sameAccount).toBe(true);
    expect(plan.created).toEqual({ customers: [acme, archived], sessions: [worked, manual, deleted] });
  });

  it.each([
    ["newer in the export", "2025-03-01T10:00:00.000Z", "2025-03-05T00:00:00.000Z", "replaced"],
    ["newer on the device", "2025-03-06T00:00:00.000Z", "2025-03-05T00:00:00.000Z", "kept"],
    ["the same instant written with another offset", "2025-03-05T01:00:00+01:00", "2025-03-05T00:00:00.000Z", "kept"],
    // As text "…T00:30:00-01:00" sorts before "…T01:00:00.000Z", as instants it is later.
    ["later as an instant but earlier as text", "2025-03-05T01:00:00.000Z", "2025-03-05T00:30:00-01:00", "replaced"],
  ])("merges by id into the same account: %s", (_case, onDevice, inExport, outcome) => {
    const local = { ...worked, description: "on the device", updatedAt: onDevice };
    const data: DataExport = { ...readExport(exported()).data, sessions: [{ ...worked, description: "in the export", updatedAt: inExport }] };
    const plan = planRestore(data, { ownerUserId: "u1", customers: [acme, archived], sessions: [local] });
    expect(plan.replaced.sessions.map((session) => session.description)).toEqual(outcome === "replaced" ? ["in the export"] : []);
    expect(plan.kept).toBe(outcome === "kept" ? 3 : 2);
    expect(plan.created.sessions).toEqual([]);
  });

  it("copies into another account under new ids, sessions following their customer, with the same reports", () => {
    let ids = 0;
    const plan = planRestore(readExport(exported()).data, { ownerUserId: "u2", customers: [], sessions: [], newId: () => `n-${++ids}` });
    expect(plan.sameAccount).toBe(false);
    const { customers, sessions } = plan.created;
    expect(customers.map(({ id, ownerUserId, name }) => [id, ownerUserId, name])).toEqual([["n-1", "u2", "Acme"], ["n-2", "u2", "Old Co"]]);
    expect(sessions.map(({ id, clientCreatedId, customerId, ownerUserId }) => [id, clientCreatedId, customerId, ownerUserId])).toEqual([
      ["n-3", "n-3", "n-1", "u2"],
      ["n-4", "n-5", "n-2", "u2"],
      ["n-6", "n-7", "n-1", "u2"],
    ]);
    const report = (list: readonly Session[], names: Map<string, string>) =>
      buildReportRows(list, names, { start: "2025-01-01T00:00:00.000Z", end: "2026-01-01T00:00:00.000Z" }).map(({ customerId: _id, ...row }) => row);
    expect(report(sessions, new Map(customers.map((customer) => [customer.id, customer.name])))).toEqual(
      report([worked, manual, deleted], new Map([acme, archived].map((customer) => [customer.id, customer.name]))),
    );
  });

  it("refuses single broken records with their place in the file", () => {
    const file = JSON.parse(exported());
    file.customers[1].hourlyRate = -5;
    file.sessions[0].endedAt = file.sessions[0].startedAt;
    file.sessions[2].surplus = true;
    const { data, refused } = readExport(JSON.stringify(file));
    expect(refused).toEqual([
      { place: "Customer 2", reason: "hourlyRate: Invalid input" },
      { place: "Session 1", reason: "endedAt: Session end must be after start" },
      { place: "Session 2", reason: "Its customer is not in the file" },
      { place: "Session 3", reason: 'Unknown field "surplus"' },
    ]);
    expect(data.customers.map((customer) => customer.id)).toEqual(["c-acme"]);
    expect(data.sessions).toEqual([]);
  });

  it.each([
    ["text that is not JSON", "Customer,Date", "The file is not a Zentimo export: it is not JSON."],
    ["JSON of another kind", '{"customers":[]}', "The file is not a Zentimo export."],
    ["a newer version", exported().replace('"version":1', '"version":2'), "The export was made by a newer version of Zentimo. Update Zentimo, then restore it."],
    ["more records than allowed", exported(), "The export holds more than 4 customers and sessions."],
  ])("refuses %s whole", (_case, text, message) => {
    expect(() => readExport(text, 4)).toThrow(new ExportFileError(message));
  });
});
