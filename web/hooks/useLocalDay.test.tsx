// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { useLocalDay } from "./useLocalDay";

afterEach(() => {
  Object.defineProperty(document, "hidden", { configurable: true, get: () => false });
  vi.useRealTimers();
});

const midnight = (year: number, month: number, day: number) => new Date(year, month, day).getTime();

it("turns at local midnight, renders nothing in between, and catches up when shown after a sleep", () => {
  vi.useFakeTimers({ now: new Date(2025, 2, 1, 23, 59, 58) });
  let renders = 0;
  const { result } = renderHook(() => (renders++, useLocalDay()));
  expect(result.current).toBe(midnight(2025, 2, 1));
  const settled = renders;

  act(() => void vi.advanceTimersByTime(1000));
  expect([result.current, renders]).toEqual([midnight(2025, 2, 1), settled]);
  act(() => void vi.advanceTimersByTime(1000));
  expect(result.current).toBe(midnight(2025, 2, 2));

  // A sleep moves the clock without running the timers; showing the page again takes the new day.
  vi.setSystemTime(new Date(2025, 2, 4, 9, 0));
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
  expect(result.current).toBe(midnight(2025, 2, 4));
});
