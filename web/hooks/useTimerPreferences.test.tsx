// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_TIMER_PREFERENCES, type TimerPreferences, type TimerPreferencesChange } from "../core/records";
import { memoryPreferencesStore } from "./testPreferencesStore";
import { useTimerPreferences } from "./useTimerPreferences";

const withThreshold = (idleThresholdMinutes: number): TimerPreferences => ({ ...DEFAULT_TIMER_PREFERENCES, idleThresholdMinutes });
const threshold = (idleThresholdMinutes: number): TimerPreferencesChange => (current) => ({ ...current, idleThresholdMinutes });
const sleepSignal = (sleep: boolean): TimerPreferencesChange => (current) => ({ ...current, idleSignals: { ...current.idleSignals, sleep } });

afterEach(() => vi.restoreAllMocks());

it("loads the stored preferences, follows other pages' saves and keeps them when a load fails", async () => {
  const store = memoryPreferencesStore(withThreshold(5));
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
  const store = memoryPreferencesStore(withThreshold(5));
  store.getTimerPreferences.mockRejectedValueOnce(new Error("database closed"));
  vi.spyOn(console, "error").mockImplementation(() => {});
  const { result } = renderHook(() => useTimerPreferences({ store }));
  await waitFor(() => expect(result.current).toMatchObject({ preferences: DEFAULT_TIMER_PREFERENCES, known: true }));
});

describe("a change applies to the newest stored preferences, not to those shown", () => {
  const chosen: TimerPreferences = { ...DEFAULT_TIMER_PREFERENCES, shortcutToggleTimer: "Ctrl+Alt+T" };
  const both = { ...chosen, idleThresholdMinutes: 3, idleSignals: { ...chosen.idleSignals, sleep: false } };

  type Scene = (page: { change(change: TimerPreferencesChange): Promise<void>; store: ReturnType<typeof memoryPreferencesStore> }) => Promise<void>;
  it.each<[string, Scene]>([
    [
      "two changes made before the page renders again",
      async ({ change }) => {
        await act(async () => void (await Promise.all([change(threshold(3)), change(sleepSignal(false))])));
      },
    ],
    [
      "a change saved by another page that this page has not read",
      async ({ change, store }) => {
        store.replace({ ...chosen, idleThresholdMinutes: 3 });
        await act(() => change(sleepSignal(false)));
      },
    ],
    [
      "a change made while an older read is still under way",
      async ({ change, store }) => {
        // Another page saves, this page begins to read, and a change lands before the read answers.
        store.replace({ ...chosen, idleThresholdMinutes: 3 });
        const releaseOldRead = store.holdNextRead();
        act(() => void window.dispatchEvent(new Event("bw-timer-preferences-changed")));
        await act(() => change(sleepSignal(false)));
        await act(async () => releaseOldRead());
      },
    ],
  ])("%s", async (_case, scene) => {
    const store = memoryPreferencesStore(chosen);
    const { result } = renderHook(() => useTimerPreferences({ store }));
    await waitFor(() => expect(result.current.known).toBe(true));
    await scene({ change: (change) => result.current.changePreferences(change), store });
    expect(store.stored()).toEqual(both);
    await waitFor(() => expect(result.current.preferences).toEqual(both));
  });

  it("keeps the user's choice when the change comes before the first read, which alone makes them known", async () => {
    const store = memoryPreferencesStore(chosen);
    const releaseFirstRead = store.holdNextRead();
    const { result } = renderHook(() => useTimerPreferences({ store }));
    store.getTimerPreferences.mockImplementationOnce(() => new Promise(() => {})); // the read after the change, held too
    await act(() => result.current.changePreferences(threshold(3)));
    expect(store.stored()).toEqual({ ...chosen, idleThresholdMinutes: 3 });
    // Shown at once, but built on the defaults: not what the user chose, so not known yet.
    expect(result.current).toMatchObject({ preferences: withThreshold(3), known: false });

    await act(async () => releaseFirstRead());
    expect(result.current.known).toBe(false);
    await act(async () => void window.dispatchEvent(new Event("bw-timer-preferences-changed")));
    expect(result.current).toMatchObject({ preferences: { ...chosen, idleThresholdMinutes: 3 }, known: true });
  });

  it("shows the stored preferences again when a change cannot be stored", async () => {
    const store = memoryPreferencesStore(withThreshold(5));
    const { result } = renderHook(() => useTimerPreferences({ store }));
    await waitFor(() => expect(result.current.known).toBe(true));
    store.updateTimerPreferences.mockRejectedValueOnce(new Error("quota"));
    await act(() => expect(result.current.changePreferences(threshold(3))).rejects.toThrow("quota"));
    await waitFor(() => expect(result.current.preferences).toEqual(withThreshold(5)));
  });
});

it("follows the caller's preferences without loading or saving, and hands changes back", async () => {
  const store = memoryPreferencesStore(withThreshold(5));
  const onPreferencesChange = vi.fn();
  const { result, rerender } = renderHook((preferences: TimerPreferences) => useTimerPreferences({ preferences, onPreferencesChange, store }), {
    initialProps: withThreshold(2),
  });
  await act(() => result.current.changePreferences(threshold(3)));
  expect(result.current).toMatchObject({ preferences: withThreshold(3), known: true });
  expect(onPreferencesChange).toHaveBeenCalledWith(withThreshold(3));

  rerender(withThreshold(4));
  expect(result.current.preferences).toEqual(withThreshold(4));
  await act(async () => void window.dispatchEvent(new Event("bw-timer-preferences-changed")));
  expect(store.getTimerPreferences).not.toHaveBeenCalled();
  expect(store.updateTimerPreferences).not.toHaveBeenCalled();
});
