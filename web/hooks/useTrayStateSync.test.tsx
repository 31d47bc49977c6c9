// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import type { TrayState } from "../core/bridge/commands";
import { createDesktopBridge } from "../core/bridge/desktopBridge";
import { DEFAULT_TIMER_PREFERENCES, IDLE_TIMER_STATE, type Customer, type TimerState } from "../core/records";
import { testCustomer, testRunningTimer } from "../core/testRecords";
import { useTrayStateSync, type TrayStateSyncOptions } from "./useTrayStateSync";

const customers = [testCustomer({ id: "c1", name: "Acme", isPinned: true })];
const running = testRunningTimer();

/** A bridge whose pushes are recorded; the page counts as inside the shell while `inShell`. */
function renderSync(inShell: boolean, props: Omit<TrayStateSyncOptions, "bridge">) {
  if (inShell) vi.stubGlobal("__SHELL_INTERNALS__", {});
  const pushes: TrayState[] = [];
  const bridge = createDesktopBridge({ invoke: async (_command, args) => void pushes.push((args as { state: TrayState }).state) });
  const view = renderHook((current: Omit<TrayStateSyncOptions, "bridge">) => useTrayStateSync({ ...current, bridge }), { initialProps: props });
  return { ...view, pushes };
}

afterEach(() => vi.unstubAllGlobals());

it("pushes whenever an input is a new value", async () => {
  const first = { customers, timerState: IDLE_TIMER_STATE as TimerState };
  const { pushes, rerender } = renderSync(true, first);
  expect(pushes.map((push) => push.timerKind)).toEqual(["idle"]);
  expect(pushes[0].reminder.notificationPermission).toBe("unsupported");

  rerender(first);
  expect(pushes).toHaveLength(1);

  rerender({ ...first, timerState: running });
  rerender({ customers: [...customers], timerState: running });
  rerender({ customers, timerState: running, notificationPermission: "granted" });
  rerender({ customers, timerState: running, notificationPermission: "granted", preferences: { ...DEFAULT_TIMER_PREFERENCES, idleReminderAfterMinutes: 3 } });
  expect(pushes.map((push) => [push.timerKind, push.activeCustomerId, push.reminder.notificationPermission, push.reminder.afterMinutes])).toEqual([
    ["idle", null, "unsupported", 10],
    ["running", "c1", "unsupported", 10],
    ["running", "c1", "unsupported", 10],
    ["running", "c1", "granted", 10],
    ["running", "c1", "granted", 3],
  ]);
});

it("pushes nothing outside the shell", () => {
  const { pushes, rerender } = renderSync(false, { customers, timerState: IDLE_TIMER_STATE });
  rerender({ customers, timerState: running });
  expect(pushes).toEqual([]);
});

it("clears the tray when the user signs out, and pushes nothing after", () => {
  const { pushes, rerender } = renderSync(true, { customers, timerState: running, notificationPermission: "granted" });
  act(() => void window.dispatchEvent(new Event("bw-auth-signing-out")));
  // A customer list still being reloaded must not bring the timer back.
  rerender({ customers: [...customers], timerState: running, notificationPermission: "granted" });
  expect(pushes.map((push) => push.timerKind)).toEqual(["running", "idle"]);
  expect(pushes.at(-1)).toEqual({
    timerKind: "idle",
    customers: [] as Customer[],
    activeCustomerId: null,
    startedAtMs: null,
    accumulatedMs: 0,
    idleThresholdMinutes: 10,
    inputIdle: false,
    awayPending: false,
    reminder: { enabled: false, systemNotifications: false, notificationPermission: "granted", afterMinutes: 10, repeatMinutes: 30 },
  });
});

it("brings the timer back to the tray when the sign-out failed", () => {
  const { pushes, rerender } = renderSync(true, { customers, timerState: running });
  act(() => void window.dispatchEvent(new Event("bw-auth-signing-out")));
  act(() => void window.dispatchEvent(new Event("bw-auth-sign-out-failed")));
  expect(pushes.map((push) => push.timerKind)).toEqual(["running", "idle", "running"]);
  rerender({ customers, timerState: IDLE_TIMER_STATE });
  expect(pushes.map((push) => push.timerKind)).toEqual(["running", "idle", "running", "idle"]);
});

it("logs a push the shell refuses", async () => {
  vi.stubGlobal("__SHELL_INTERNALS__", {});
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const bridge = createDesktopBridge({ invoke: () => Promise.reject("poisoned lock: another task failed inside") });
  renderHook(() => useTrayStateSync({ customers, timerState: IDLE_TIMER_STATE, bridge }));
  await vi.waitFor(() => expect(error).toHaveBeenCalledWith("[desktop] failed to update the tray:", "poisoned lock: another task failed inside"));
  error.mockRestore();
});
