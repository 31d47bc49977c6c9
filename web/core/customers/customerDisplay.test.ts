import { describe, expect, it } from "vitest";
import { testCustomer } from "../testRecords";
import { sortCustomersByPinnedThenName } from "./customerDisplay";

describe("sortCustomersByPinnedThenName", () => {
  const names = (list: { name: string }[]) => list.map((customer) => customer.name);

  it("puts pinned customers first, then orders by name ignoring case", () => {
    const customers = [
      testCustomer({ id: "1", name: "b" }),
      testCustomer({ id: "2", name: "a" }),
      testCustomer({ id: "3", name: "Z", isPinned: true }),
      testCustomer({ id: "4", name: "B", isPinned: true }),
    ];
    expect(names(sortCustomersByPinnedThenName(customers))).toEqual(["B", "Z", "a", "b"]);
    expect(names(customers)).toEqual(["b", "a", "Z", "B"]);
  });

  it("keeps the input order of names that differ only in accents or case", () => {
    const forward = [testCustomer({ id: "1", name: "émile" }), testCustomer({ id: "2", name: "Emile" })];
    expect(names(sortCustomersByPinnedThenName(forward))).toEqual(["émile", "Emile"]);
    expect(names(sortCustomersByPinnedThenName([...forward].reverse()))).toEqual(["Emile", "émile"]);
  });
});
