// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { useTickWhileShown } from "./useTickWhileShown";

function setHidden(hidden: boolean) {
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
}

afterEach(() => {
  setHidden(false);
  vi.useRealTimers();
});

it("ticks every second while shown, not at all while hidden, and at once when shown again", () => {
  vi.useFakeTimers();
  const tick = vi.fn();
  const { unmount } = renderHook(() => useTickWhileShown(tick));
  const ticksAfter = (ms: number) => {
    tick.mockClear();
    act(() => void vi.advanceTimersByTime(ms));
    return tick.mock.calls.length;
  };
  expect(ticksAfter(3000)).toBe(3);

  setHidden(true);
  expect(ticksAfter(60_000)).toBe(0);

  tick.mockClear();
  setHidden(false);
  expect(tick).toHaveBeenCalledTimes(1);
  expect(ticksAfter(2000)).toBe(2);

  unmount();
  expect(ticksAfter(5000)).toBe(0);
});

it("does not tick while turned off, and ticks at once when turned on again", () => {
  vi.useFakeTimers();
  const tick = vi.fn();
  const { rerender } = renderHook(({ enabled }) => useTickWhileShown(tick, enabled), { initialProps: { enabled: false } });
  act(() => void vi.advanceTimersByTime(5000));
  expect(tick).not.toHaveBeenCalled();

  rerender({ enabled: true });
  expect(tick).toHaveBeenCalledTimes(1);
  act(() => void vi.advanceTimersByTime(2000));
  expect(tick).toHaveBeenCalledTimes(3);

  rerender({ enabled: false });
  act(() => void vi.advanceTimersByTime(5000));
  expect(tick).toHaveBeenCalledTimes(3);
});
