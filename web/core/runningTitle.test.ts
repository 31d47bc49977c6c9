import { expect, it } from "vitest";
import { runningTitle } from "./runningTitle";

it.each([
  [0, "Blue Yonder", "0:00:00 · Blue Yonder"],
  [5_025_999, "Blue Yonder", "1:23:45 · Blue Yonder"],
  [36_000_000, "Acme", "10:00:00 · Acme"],
  [360_000_000, "Acme", "100:00:00 · Acme"],
  [59_000, undefined, "0:00:59 · Zentimo"],
])("%i ms on %s reads %s", (ms, name, title) => {
  expect(runningTitle(ms, name)).toBe(title);
});
