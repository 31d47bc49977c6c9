// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { TIMER_PREFERENCES_CHANGED_EVENT } from "../core/events";
import { DEFAULT_TIMER_PREFERENCES, type TimerPreferences } from "../core/records";
import { useGlobalShortcuts } from "./useGlobalShortcuts";

const answer = (toggle: string) => ({
  available: true,
  method: "X11 key grab",
  reason: "",
  toggleTimer: { bound: toggle, error: "" },
  showWindow: { bound: "", error: "" },
});

it("hands the stored keys to the shell once read, never the defaults before, and again when saved", async () => {
  let stored: TimerPreferences = { ...DEFAULT_TIMER_PREFERENCES, shortcutToggleTimer: "Ctrl+Alt+T" };
  const store = { getTimerPreferences: vi.fn(async () => stored) };
  const invoke = vi.fn(async (_command: string, args?: unknown) => answer((args as { toggleTimer: string }).toggleTimer));
  const { result } = renderHook(() => useGlobalShortcuts({ invoke, store }));
  expect(result.current).toEqual({ kind: "binding" });
  await waitFor(() => expect(result.current).toEqual({ kind: "bound", status: answer("Ctrl+Alt+T") }));

  // Another setting saved: the same keys, nothing asked again.
  stored = { ...stored, idleThresholdMinutes: 5 };
  await act(async () => void window.dispatchEvent(new Event(TIMER_PREFERENCES_CHANGED_EVENT)));
  await waitFor(() => expect(store.getTimerPreferences).toHaveBeenCalledTimes(2));
  stored = { ...stored, shortcutToggleTimer: "" };
  await act(async () => void window.dispatchEvent(new Event(TIMER_PREFERENCES_CHANGED_EVENT)));
  await waitFor(() => expect(result.current).toEqual({ kind: "bound", status: answer("") }));
  expect(invoke.mock.calls).toEqual([
    ["set_global_shortcuts", { toggleTimer: "Ctrl+Alt+T", showWindow: "" }],
    ["set_global_shortcuts", { toggleTimer: "", showWindow: "" }],
  ]);
});

it.each([
  ["a refusal", async () => Promise.reject("command `set_global_shortcuts` not found"), "command `set_global_shortcuts` not found"],
  ["an answer of another form", async () => null, "This version of the app cannot set global shortcuts"],
])("says so after %s", async (_name, invoke, message) => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const store = { getTimerPreferences: async () => DEFAULT_TIMER_PREFERENCES };
  const { result } = renderHook(() => useGlobalShortcuts({ invoke, store }));
  await waitFor(() => expect(result.current).toEqual({ kind: "failed", message }));
  error.mockRestore();
});

it("outside the shell reads nothing and says so", () => {
  const store = { getTimerPreferences: vi.fn(async () => DEFAULT_TIMER_PREFERENCES) };
  const { result } = renderHook(() => useGlobalShortcuts({ invoke: undefined, store }));
  expect(result.current).toEqual({ kind: "browser" });
  expect(store.getTimerPreferences).not.toHaveBeenCalled();
});
