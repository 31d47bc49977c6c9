import { describe, expect, it } from "vitest";
import { getCustomerVisual } from "./customerVisual";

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
