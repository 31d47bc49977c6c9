// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { DEFAULT_TIMER_PREFERENCES, type TimerPreferences } from "../core/records";
import type { ShellInvoke } from "../core/bridge/shellRuntime";
import { memoryPreferencesStore } from "./testPreferencesStore";
import { useGlobalShortcuts } from "./useGlobalShortcuts";
import { useTimerPreferences } from "./useTimerPreferences";

const answer = (toggle: string) => ({
  available: true,
  method: "X11 key grab",
  reason: "",
  toggleTimer: { bound: toggle, error: "" },
  showWindow: { bound: "", error: "" },
});

const chosen: TimerPreferences = { ...DEFAULT_TIMER_PREFERENCES, shortcutToggleTimer: "Ctrl+Alt+T" };

/** The shortcuts as the page wires them: from the one preferences read, whose changes the test makes. */
function renderWithStore(store: ReturnType<typeof memoryPreferencesStore>) {
  const invoke = vi.fn(async (_command: string, args?: unknown) => answer((args as { toggleTimer: string }).toggleTimer));
  const view = renderHook(() => {
    const { preferences, known, changePreferences } = useTimerPreferences({ store });
    return { shortcuts: useGlobalShortcuts({ preferences, known, invoke }), changePreferences };
  });
  return { ...view, invoke };
}

it("hands the stored keys to the shell once read, never the defaults before, and again only when the keys change", async () => {
  const store = memoryPreferencesStore(chosen);
  const { result, invoke } = renderWithStore(store);
  expect(result.current.shortcuts).toEqual({ kind: "binding" });
  await waitFor(() => expect(result.current.shortcuts).toEqual({ kind: "bound", status: answer("Ctrl+Alt+T") }));

  // Another setting changed: the same keys, nothing asked again.
  await act(() => result.current.changePreferences((current) => ({ ...current, idleThresholdMinutes: 5 })));
  await waitFor(() => expect(store.getTimerPreferences).toHaveBeenCalledTimes(2));
  await act(() => result.current.changePreferences((current) => ({ ...current, shortcutToggleTimer: "" })));
  await waitFor(() => expect(result.current.shortcuts).toEqual({ kind: "bound", status: answer("") }));
  expect(invoke.mock.calls).toEqual([
    ["set_global_shortcuts", { toggleTimer: "Ctrl+Alt+T", showWindow: "" }],
    ["set_global_shortcuts", { toggleTimer: "", showWindow: "" }],
  ]);
});

it("hands over nothing for a change made before the stored keys are read", async () => {
  const store = memoryPreferencesStore(chosen);
  const releaseFirstRead = store.holdNextRead();
  const { result, invoke } = renderWithStore(store);
  const releaseSecondRead = store.holdNextRead();
  // Shown on the defaults at once, whose keys are empty: not the user's, so not the shell's either.
  await act(() => result.current.changePreferences((current) => ({ ...current, idleThresholdMinutes: 5 })));
  await act(async () => releaseFirstRead());
  expect(invoke).not.toHaveBeenCalled();
  await act(async () => releaseSecondRead());
  await waitFor(() => expect(result.current.shortcuts).toEqual({ kind: "bound", status: answer("Ctrl+Alt+T") }));
  expect(invoke.mock.calls).toEqual([["set_global_shortcuts", { toggleTimer: "Ctrl+Alt+T", showWindow: "" }]]);
});

it.each<[string, ShellInvoke, string]>([
  ["a refusal", async () => Promise.reject("command `set_global_shortcuts` not found"), "command `set_global_shortcuts` not found"],
  ["an answer of another form", async () => null, "This version of the app cannot set global shortcuts"],
])("says so after %s", async (_name, invoke, message) => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const { result } = renderHook(() => useGlobalShortcuts({ preferences: chosen, known: true, invoke }));
  await waitFor(() => expect(result.current).toEqual({ kind: "failed", message }));
  error.mockRestore();
});

it("outside the shell asks nothing and says so", () => {
  const { result } = renderHook(() => useGlobalShortcuts({ preferences: chosen, known: true, invoke: undefined }));
  expect(result.current).toEqual({ kind: "browser" });
});
