import { describe, expect, it } from "vitest";
import { getCustomerVisual, sortCustomersByPinnedThenName } from "./customerDisplay";
import { testCustomer } from "./testRecords";

describe("getCustomerVisual", () => {
  it.each([
    ["Acme Corp", "c1", "AC", "emerald"],
    ["nova", "c1", "NO", "amber"],
    ["  bolt ", "c1", "BO", "sky"],
    ["Green Tea Ltd", "c1", "GL", "lime"],
    ["Delta", "c1", "DE", "rose"], // 490 % 6 = 4
    ["Zeta Labs", "c1", "ZL", "emerald"], // 822 % 6 = 0, counting the space
    ["   ", "x", "??", "emerald"], // the id's code 120
    ["Vi 🎉", "c1", "V🎉", "amber"], // the emoji counts with its first code unit only
  ])("of %j (id %s) has initials %s in %s", (name, id, initials, hue) => {
    const visual = getCustomerVisual({ id, name });
    expect(visual.initials).toBe(initials);
    expect(visual.avatarClassName).toBe(`bg-${hue}-100 text-${hue}-700`);
    expect(visual.trackClassName).toBe(`bg-${hue}-100`);
    expect(visual.accentClassName).toMatch(new RegExp(`^bg-${hue}-[45]00$`));
  });
});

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
