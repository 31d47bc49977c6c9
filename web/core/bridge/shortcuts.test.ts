import { describe, expect, it } from "vitest";
import { readShortcutsStatus, shortcutFromKeyPress } from "./shortcuts";

const press = (code: string, modifiers: string) => ({
  code,
  ctrlKey: modifiers.includes("c"),
  altKey: modifiers.includes("a"),
  shiftKey: modifiers.includes("s"),
  metaKey: modifiers.includes("m"),
});

describe("a key press in a shortcut field", () => {
  it.each([
    ["KeyT", "ca", { shortcut: "Ctrl+Alt+T" }],
    ["KeyT", "asc", { shortcut: "Ctrl+Alt+Shift+T" }],
    ["Digit5", "m", { shortcut: "Super+5" }],
    ["F12", "cs", { shortcut: "Ctrl+Shift+F12" }],
    ["Space", "am", { shortcut: "Alt+Super+Space" }],
    ["KeyT", "", { error: "A shortcut needs Ctrl, Alt or Super" }],
    ["KeyT", "s", { error: "A shortcut needs Ctrl, Alt or Super" }],
    ["F13", "c", { error: "Use A to Z, 0 to 9, F1 to F12 or Space" }],
    ["Enter", "c", { error: "Use A to Z, 0 to 9, F1 to F12 or Space" }],
    ["ControlLeft", "c", null],
    ["AltRight", "ca", null],
    ["MetaLeft", "m", null],
  ])("%s with %j gives %j", (code, modifiers, expected) => {
    expect(shortcutFromKeyPress(press(code, modifiers))).toEqual(expected);
  });
});

describe("the shell's answer", () => {
  const good = {
    available: true,
    method: "X11 key grab",
    reason: "",
    toggleTimer: { bound: "Ctrl+Alt+T", error: "" },
    showWindow: { bound: "", error: "Ctrl+Alt+W is taken by another program" },
  };

  it("reads a well-formed answer and shortens overlong texts", () => {
    expect(readShortcutsStatus(good)).toEqual(good);
    expect(readShortcutsStatus({ ...good, reason: "x".repeat(5000) })?.reason).toHaveLength(200);
  });

  it.each([
    ["null", null],
    ["an older shell's null answer", "null"],
    ["no availability", { ...good, available: "yes" }],
    ["a missing shortcut", { ...good, showWindow: undefined }],
    ["a number for a key", { ...good, toggleTimer: { bound: 5, error: "" } }],
  ])("refuses %s", (_name, answer) => {
    expect(readShortcutsStatus(answer)).toBeNull();
  });
});
