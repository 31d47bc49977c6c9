import type { GlobalShortcutState, GlobalShortcutsStatus } from "./commands";

/** The keys of a key press, as a browser reports them. */
export interface KeyPress {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/**
 * The shortcut a key press makes, in the shell's form ("Ctrl+Alt+T"), or why it cannot be one;
 * null while only modifiers are down. Keys are read by their place (`code`), so the layout's
 * letters and the Shift level do not change the name.
 */
export function shortcutFromKeyPress(press: KeyPress): { shortcut: string } | { error: string } | null {
  const key = /^Key([A-Z])$/.exec(press.code)?.[1] ?? /^Digit(\d)$/.exec(press.code)?.[1] ?? (/^F([1-9]|1[0-2])$/.test(press.code) || press.code === "Space" ? press.code : null);
  if (/^(Control|Alt|Shift|Meta|OS)(Left|Right)?$/.test(press.code)) return null;
  if (!key) return { error: "Use A to Z, 0 to 9, F1 to F12 or Space" };
  if (!press.ctrlKey && !press.altKey && !press.metaKey) return { error: "A shortcut needs Ctrl, Alt or Super" };
  const modifiers = [press.ctrlKey && "Ctrl", press.altKey && "Alt", press.shiftKey && "Shift", press.metaKey && "Super"].filter(Boolean);
  return { shortcut: [...modifiers, key].join("+") };
}

const MAX_TEXT = 200;
const text = (value: unknown) => (typeof value === "string" ? value.slice(0, MAX_TEXT) : null);

function readState(value: unknown): GlobalShortcutState | null {
  if (typeof value !== "object" || value === null) return null;
  const { bound, error } = value as Record<string, unknown>;
  const state = { bound: text(bound), error: text(error) };
  return state.bound === null || state.error === null ? null : (state as GlobalShortcutState);
}

/** The shell's answer to `set_global_shortcuts`, or null when it is not one (an older shell). */
export function readShortcutsStatus(answer: unknown): GlobalShortcutsStatus | null {
  if (typeof answer !== "object" || answer === null) return null;
  const fields = answer as Record<string, unknown>;
  const toggleTimer = readState(fields.toggleTimer);
  const showWindow = readState(fields.showWindow);
  const method = text(fields.method);
  const reason = text(fields.reason);
  if (typeof fields.available !== "boolean" || !toggleTimer || !showWindow || method === null || reason === null) return null;
  return { available: fields.available, method, reason, toggleTimer, showWindow };
}
