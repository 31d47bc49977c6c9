import { expect, it } from "vitest";
import { parseMinutesSetting } from "./minutes";

it.each([
  ["10", 10],
  ["1", 1],
  [" 15 ", 15],
  ["525600", 525_600],
  ["0", null],
  ["-3", null],
  ["2.5", null],
  ["", null],
  ["   ", null],
  ["ten", null],
  ["525601", null],
  ["1e21", null],
])("reads %j as %s", (text, expected) => {
  expect(parseMinutesSetting(text)).toBe(expected);
});
