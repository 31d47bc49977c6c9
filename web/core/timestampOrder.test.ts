import { describe, expect, it } from "vitest";
import { sortByTimestampText } from "./timestampOrder";

const collator = new Intl.Collator().compare;
const byCollator = (texts: string[], order: "ascending" | "descending") =>
  texts
    .map((text, index) => ({ text, index }))
    .sort((a, b) => (order === "ascending" ? collator(a.text, b.text) : collator(b.text, a.text)))
    .map(({ index }) => index);

function randomIso(random: () => number): string {
  return new Date(Date.UTC(2020, 0, 1) + Math.floor(random() * 8e10)).toISOString();
}

// A small deterministic generator, so a failure names the same lists every time.
function generator(seed: number) {
  return () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
}

describe("sortByTimestampText", () => {
  it.each([
    ["one form, with ties and a year boundary", ["2025-03-02T08:00:00.000Z", "2025-03-01T20:00:00.000Z", "2024-12-31T23:59:59.999Z", "2025-03-02T08:00:00.000Z"]],
    ["other forms from the cloud", ["2025-03-02T08:00:00Z", "2025-03-02T08:00:00.000Z", "2025-03-02 07:00:00+00", "2025-03-01T20:00:00.000+02:00", "2025-03-02T08:00:00.5Z", "2025-03-02t08:00:00.000z"]],
    ["one odd text among canonical ones", ["2025-03-02T08:00:00.000Z", "garbage", "2025-03-01T20:00:00.000Z", ""]],
  ])("orders %s as the locale-aware comparison does, ties kept in place", (_, texts) => {
    for (const order of ["ascending", "descending"] as const) {
      const items = texts.map((text, index) => ({ text, index }));
      expect(sortByTimestampText(items, (item) => item.text, order).map((item) => item.index)).toEqual(byCollator(texts, order));
    }
  });

  it("agrees with the locale-aware comparison over many generated lists", () => {
    const random = generator(7);
    for (let list = 0; list < 200; list++) {
      const texts = Array.from({ length: 50 }, () => randomIso(random));
      texts.push(texts[0]);
      const items = texts.map((text, index) => ({ text, index }));
      expect(sortByTimestampText(items, (item) => item.text, "descending").map((item) => item.index)).toEqual(byCollator(texts, "descending"));
    }
  });
});
