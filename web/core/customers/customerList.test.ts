import { describe, expect, it } from "vitest";
import { testCustomer, testSession } from "../testRecords";
import { activeCustomers, customersMatching, isArchivedCustomer, lastUsedCustomer, managedCustomerList } from "./customerList";

const customers = [
  testCustomer({ id: "1", name: "Northwind Traders" }),
  testCustomer({ id: "2", name: "acme" }),
  testCustomer({ id: "3", name: "Old Acme", isActive: false, deletedAt: "2025-03-02T08:00:00.000Z" }),
  testCustomer({ id: "4", name: "Zeta Acme", isPinned: true }),
  // Deleted elsewhere while still flagged active: archived all the same.
  testCustomer({ id: "5", name: "Acme Gone", deletedAt: "2025-03-02T08:00:00.000Z" }),
  testCustomer({ id: "6", name: "Paused Acme", isActive: false, isPinned: true }),
];
const ids = (list: { id: string }[]) => list.map((customer) => customer.id);

describe("customer lists", () => {
  it("counts a customer as archived when inactive or deleted", () => {
    expect(customers.map(isArchivedCustomer)).toEqual([false, false, true, false, true, true]);
    expect(ids(activeCustomers(customers))).toEqual(["1", "2", "4"]);
  });

  it.each([
    ["", false, ["4", "2", "1"]],
    ["   ", false, ["4", "2", "1"]],
    // Anywhere in the name, any case, the query trimmed.
    ["  ACME ", false, ["4", "2"]],
    ["trad", false, ["1"]],
    ["acme", true, ["6", "4", "2", "5", "3"]],
    ["", true, ["6", "4", "2", "5", "1", "3"]],
    ["nothing", true, []],
  ])("filter %j with archived %s lists %j, pinned first then by name", (filter, showArchived, expected) => {
    expect(ids(managedCustomerList(customers, filter, showArchived))).toEqual(expected);
  });

  it("keeps the given order when matching, and copies the list", () => {
    expect(ids(customersMatching(customers, "ACME"))).toEqual(["2", "3", "4", "5", "6"]);
    expect(customersMatching(customers, "")).not.toBe(customers);
  });
});

describe("the customer Start picks up again", () => {
  const session = (customerId: string, startedAt: string, deletedAt: string | null = null) => testSession({ customerId, startedAt, deletedAt });
  it.each([
    ["no sessions", [], undefined],
    // Ordered by instant, not by text: 10:30+02:00 is 08:30 UTC, before 09:00Z.
    ["the latest start by instant", [session("1", "2025-03-01T10:30:00+02:00"), session("2", "2025-03-01T09:00:00.000Z")], "2"],
    ["skipping a deleted session", [session("1", "2025-03-01T08:00:00.000Z"), session("2", "2025-03-01T09:00:00.000Z", "2025-03-02T08:00:00.000Z")], "1"],
    ["skipping an archived or deleted customer", [session("3", "2025-03-03T09:00:00.000Z"), session("5", "2025-03-04T09:00:00.000Z"), session("4", "2025-03-01T09:00:00.000Z")], "4"],
    ["none when every customer is archived", [session("3", "2025-03-03T09:00:00.000Z"), session("6", "2025-03-04T09:00:00.000Z")], undefined],
  ])("%s", (_case, sessions, expected) => {
    expect(lastUsedCustomer(sessions, customers)?.id).toBe(expected);
  });
});
