// The page's command list against the shell's own tables: renaming a command, an argument key,
// a record field, an event or a tray action on either side fails here.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { SYSTEM_IDLE_SIGNAL_EVENT, TRAY_ACTION_EVENT } from "../events";
import { SHELL_COMMAND_ARGUMENTS, TRAY_ACTION_TYPES, WIRE_RECORD_KEYS } from "./commands";

const repository = resolve(import.meta.dirname, "..", "..", "..");
const source = (path: string) => readFileSync(resolve(repository, path), "utf8");

/** The text between `start` and the first `end` after it. */
function block(text: string, start: string, end: string): string {
  const from = text.indexOf(start);
  expect(from, `${start} not found`).toBeGreaterThanOrEqual(0);
  return text.slice(from, text.indexOf(end, from));
}

const matches = (text: string, pattern: RegExp) => [...text.matchAll(pattern)].map((found) => found[1]);
const keys = (map: object) => Object.keys(map).sort();

/** Command name -> argument keys, from the entries of the shell's command table. */
function shellCommandTable(commandsCpp: string): Record<string, string[]> {
  const table = block(commandsCpp, "kCommands{{", "}};");
  const entries = table.split(/\{(?="[a-z_]+",)/).slice(1);
  return Object.fromEntries(
    entries.map((entry) => [/^"([a-z_]+)"/.exec(entry)![1], matches(entry, /args\.get<[^>]+>\("(\w+)"\)/g).sort()]),
  );
}

/** Record name -> JSON keys, from the field tables of the shell's argument converter. */
function shellRecordFields(argsCpp: string): Record<string, string[]> {
  const tables = argsCpp.split(/constexpr Field<tray::/).slice(1);
  return Object.fromEntries(
    tables.map((table) => {
      const body = table.slice(0, table.indexOf("};"));
      return [/^(\w+)>/.exec(body)![1], matches(body, /field<&[\w:]+>\("(\w+)"/g).sort()];
    }),
  );
}

describe("the bridge as the shell builds it", () => {
  it("has the page's ten commands with their argument keys", () => {
    const shell = shellCommandTable(source("shell/bridge/commands.cpp"));
    const page = Object.fromEntries(Object.entries(SHELL_COMMAND_ARGUMENTS).map(([name, args]) => [name, keys(args)]));
    expect(Object.keys(shell)).toHaveLength(10);
    expect(shell).toEqual(page);
  });

  it("reads the tray state records with the keys the page sends", () => {
    const page = Object.fromEntries(Object.entries(WIRE_RECORD_KEYS).map(([name, fields]) => [name, keys(fields)]));
    expect(shellRecordFields(source("shell/bridge/args.cpp"))).toEqual(page);
  });

  it("dispatches the events and tray actions the page listens for", () => {
    const events = source("shell/page_events.cpp");
    expect(matches(events, /new CustomEvent\('([\w-]+)'/g).sort()).toEqual([SYSTEM_IDLE_SIGNAL_EVENT, TRAY_ACTION_EVENT].sort());
    expect(events).toMatch(/detail: \{\{ type: \{\}, occurredAt: \{\} \}\}/);
    expect(events).toContain(`"customerId":`);

    const details = source("shell/startup.cpp") + source("shell/shortcuts.cpp") + events;
    expect([...new Set(matches(details, /"type":"([\w-]+)"/g))].sort()).toEqual(keys(TRAY_ACTION_TYPES));
  });
});
