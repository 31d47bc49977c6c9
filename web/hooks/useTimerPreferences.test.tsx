// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { DEFAULT_TIMER_PREFERENCES, type TimerPreferences } from "../core/records";
import { useTimerPreferences } from "./useTimerPreferences";

const withThreshold = (idleThresholdMinutes: number): TimerPreferences => ({ ...DEFAULT_TIMER_PREFERENCES, idleThresholdMinutes });

/** A stored record behind the store's two operations; saving announces the change as the page store does. */
function memoryStore(initial: TimerPreferences) {
  let stored = initial;
  return {
    getTimerPreferences: vi.fn(async () => stored),
    saveTimerPreferences: vi.fn(async (next: TimerPreferences) => {
      stored = next;
      window.dispatchEvent(new Event("bw-timer-preferences-changed"));
    }),
    replace: (next: TimerPreferences) => (stored = next),
  };
}

afterEach(() => vi.restoreAllMocks());

it("loads the stored preferences, follows other pages' saves and keeps them when a load fails", async () => {
  const store = memoryStore(withThreshold(5));
  const { result } = renderHook(() => useTimerPreferences({ store }));
  expect(result.current).toMatchObject({ preferences: DEFAULT_TIMER_PREFERENCES, known: false });
  await waitFor(() => expect(result.current).toMatchObject({ preferences: withThreshold(5), known: true }));

  store.getTimerPreferences.mockRejectedValueOnce(new Error("database closed"));
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  await act(async () => void window.dispatchEvent(new Event("bw-timer-preferences-changed")));
  expect(error).toHaveBeenCalledWith("[idle-policy] failed to load timer preferences:", expect.any(Error));
  expect(result.current.preferences).toEqual(withThreshold(5));

  store.replace(withThreshold(7));
  await act(async () => void window.dispatchEvent(new Event("bw-timer-preferences-changed")));
  expect(result.current.preferences).toEqual(withThreshold(7));
});

it("counts the defaults as known once the first load fails", async () => {
  const store = memoryStore(withThreshold(5));
  store.getTimerPreferences.mockRejectedValueOnce(new Error("database closed"));
  vi.spyOn(console, "error").mockImplementation(() => {});
  const { result } = renderHook(() => useTimerPreferences({ store }));
  await waitFor(() => expect(result.current).toMatchObject({ preferences: DEFAULT_TIMER_PREFERENCES, known: true }));
});

it("uses a change at once and saves it", async () => {
  const store = memoryStore(DEFAULT_TIMER_PREFERENCES);
  const { result } = renderHook(() => useTimerPreferences({ store }));
  await act(() => result.current.changePreferences(withThreshold(3)));
  expect(store.saveTimerPreferences).toHaveBeenCalledWith(withThreshold(3));
  expect(result.current.preferences).toEqual(withThreshold(3));
});

it("follows the caller's preferences without loading or saving, and hands changes back", async () => {
  const store = memoryStore(withThreshold(5));
  const onPreferencesChange = vi.fn();
  const { result, rerender } = renderHook((preferences: TimerPreferences) => useTimerPreferences({ preferences, onPreferencesChange, store }), {
    initialProps: withThreshold(2),
  });
  await act(() => result.current.changePreferences(withThreshold(3)));
  expect(result.current).toMatchObject({ preferences: withThreshold(3), known: true });
  expect(onPreferencesChange).toHaveBeenCalledWith(withThreshold(3));

  rerender(withThreshold(4));
  expect(result.current.preferences).toEqual(withThreshold(4));
  await act(async () => void window.dispatchEvent(new Event("bw-timer-preferences-changed")));
  expect(store.getTimerPreferences).not.toHaveBeenCalled();
  expect(store.saveTimerPreferences).not.toHaveBeenCalled();
});
