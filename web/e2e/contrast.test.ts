import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { contrastRatio, over, parseColour, type Rgba } from "./contrast";

describe("contrast", () => {
  it.each([
    ["black on white, the largest", "#000", "#fff", 21],
    ["a colour on itself, the smallest", "#14735f", "rgb(20, 115, 95)", 1],
    ["the lightest grey that passes for text", "#767676", "#ffffff", 4.54],
    ["one step lighter fails", "#777777", "#ffffff", 4.48],
    ["the order of the two does not matter", "#ffffff", "#767676", 4.54],
    ["black at half strength is laid over the background", "rgba(0, 0, 0, 0.5)", "#ffffff", 3.98],
    ["a translucent background is laid over white", "#000000", "rgb(0 0 0 / 0%)", 21],
  ])("%s", (_, foreground, background, ratio) => {
    expect(contrastRatio(parseColour(foreground), parseColour(background))).toBeCloseTo(ratio, 2);
  });

  it.each([
    ["#abc", [170, 187, 204, 1]],
    ["#14735f80", [20, 115, 95, 128 / 255]],
    ["rgba(20,115,95,0.25)", [20, 115, 95, 0.25]],
    ["rgb(20 115 95 / 50%)", [20, 115, 95, 0.5]],
    // Tailwind's slate-500 and emerald-300, whose sRGB forms it publishes as #62748e and #5ee9b5.
    ["oklch(55.4% 0.046 257.417)", [0x62, 0x74, 0x8e, 1]],
    ["oklch(84.5% 0.143 164.978)", [0x5e, 0xe9, 0xb5, 1]],
  ])("reads %s", (text, rgba) => {
    const parsed = parseColour(text);
    parsed.forEach((channel, index) => expect(channel).toBeCloseTo(rgba[index], index === 3 ? 3 : -0.5));
  });

  it("refuses what is not a colour", () => {
    expect(() => parseColour("slate")).toThrow("not a colour: slate");
  });

  it("lays translucent colours over each other", () => {
    expect(over([0, 0, 0, 0.5], [255, 255, 255, 1])).toEqual([127.5, 127.5, 127.5, 1]);
    expect(over([255, 0, 0, 0.5], [0, 0, 255, 0.5])).toEqual([170, 0, 85, 0.75]);
    expect(over([0, 0, 0, 0], [0, 0, 0, 0])).toEqual([0, 0, 0, 0]);
  });
});

// The theme's pairs of colour and surface. Tailwind's named colours come from its palette as built.
const palette = new Map(
  [...readFileSync(resolve(import.meta.dirname, "../../node_modules/tailwindcss/theme.css"), "utf8").matchAll(/--color-([a-z]+-\d+):\s*([^;]+);/g)].map(([, name, value]) => [name, value]),
);
const colour = (name: string): Rgba => parseColour(palette.get(name) ?? name);
/** `name` at `percent` % strength over `below`, as Tailwind's "/N" writes it. */
function tint(name: string, percent: number, below: string): Rgba {
  const [red, green, blue] = colour(name);
  return over([red, green, blue, percent / 100], colour(below));
}

const ACCENT = "#14735f";
const INK = "#17212b";
const PAGE = ["#eef3f1", "#e8efec", "#dce6e1"]; // the light pages' gradient
const NIGHT = "#101820"; // the desktop panel and sign-in
const HEADER = "#10161d"; // the dashboard's header bar

describe("theme colours", () => {
  it.each<[string, Rgba, Rgba]>([
    ["grey text on a card", colour("slate-500"), colour("#ffffff")],
    ["grey text on a tile, a table header or an archived row", colour("slate-600"), colour("slate-50")],
    ["a rate under the running customer", colour("slate-600"), tint(ACCENT, 8, "#ffffff")],
    ["the desktop card's captions and idle digits", tint(INK, 65, "#ffffff"), colour("#ffffff")],
    ["captions on the desktop panel", tint("#ffffff", 55, NIGHT), colour(NIGHT)],
    ["the header's pills", tint("#ffffff", 85, HEADER), tint("#ffffff", 10, HEADER)],
  ])("text: %s reaches 4.5:1", (_, text, surface) => {
    expect(contrastRatio(text, surface)).toBeGreaterThanOrEqual(4.5);
  });

  it.each<[string, Rgba, Rgba[]]>([
    ["the deep green on cards, tiles and the running row", colour(ACCENT), ["#ffffff", "slate-50", ...PAGE].map(colour).concat([tint(ACCENT, 8, "#ffffff")])],
    ["white on the dark header and its menu", colour("#ffffff"), [colour(HEADER), tint("#ffffff", 10, HEADER)]],
    ["pale green on the desktop panel and its tinted rows", colour("emerald-300"), [colour(NIGHT), tint("emerald-500", 15, NIGHT), tint("#ffffff", 5, NIGHT)]],
  ])("focus ring: %s reaches 3:1", (_, ring, surfaces) => {
    for (const surface of surfaces) expect(contrastRatio(ring, surface)).toBeGreaterThanOrEqual(3);
  });
});
