// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TimerState } from "../core/records";
import { testRunningTimer } from "../core/testRecords";
import { useRunningTitle } from "./useRunningTitle";

const PAGE_TITLE = "Tracker | Zentimo";
const START = Date.parse("2025-03-01T09:00:00.000Z");
// Running for 1 h 23 min 45 s at the start of each test.
const running = testRunningTimer({ startedAt: new Date(START - 5_025_000).toISOString() });

function setHidden(hidden: boolean) {
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
}

const show = (state: TimerState, name: string | undefined = "Blue Yonder") =>
  renderHook(({ state, name }: { state: TimerState; name: string | undefined }) => useRunningTitle(state, name), { initialProps: { state, name: name as string | undefined } });
const after = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers({ now: START });
  document.title = PAGE_TITLE;
});
afterEach(() => {
  setHidden(false);
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("in a browser", () => {
  it("counts the running time with the customer each second, and is the page's title again when stopped or gone", () => {
    const { rerender, unmount } = show(running);
    expect(document.title).toBe("1:23:45 · Blue Yonder");
    after(2000);
    expect(document.title).toBe("1:23:47 · Blue Yonder");

    rerender({ state: { kind: "idle" }, name: undefined });
    expect(document.title).toBe(PAGE_TITLE);
    after(3000);
    expect(document.title).toBe(PAGE_TITLE);

    rerender({ state: running, name: "Acme" });
    expect(document.title).toBe("1:23:50 · Acme");
    unmount();
    expect(document.title).toBe(PAGE_TITLE);
  });

  it("shows the page's title while paused", () => {
    show({ ...running, kind: "paused", pausedAt: running.startedAt, elapsedMs: 60_000 });
    after(2000);
    expect(document.title).toBe(PAGE_TITLE);
  });

  it("leaves the title alone while the page is hidden, and catches up at once when shown", () => {
    show(running);
    setHidden(true);
    after(60_000);
    expect(document.title).toBe("1:23:45 · Blue Yonder");
    setHidden(false);
    expect(document.title).toBe("1:24:45 · Blue Yonder");
  });
});

it("inside the shell the window keeps its title", () => {
  vi.stubGlobal("__SHELL_INTERNALS__", { invoke: async () => null });
  document.title = "Zentimo";
  const { unmount } = show(running);
  after(3000);
  expect(document.title).toBe("Zentimo");
  unmount();
  expect(document.title).toBe("Zentimo");
});
