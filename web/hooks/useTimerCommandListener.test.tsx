// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { createDesktopBridge } from "../core/bridge/desktopBridge";
import type { Customer, Session, TimerState } from "../core/records";
import { testCustomer, testSession } from "../core/testRecords";
import { useTimerCommandListener } from "./useTimerCommandListener";

const acme = testCustomer({ id: "c1", name: "Acme" });
const quoted = testCustomer({ id: 'c"2\\', name: "Quoted" });

function listen(customers: Customer[] = [acme, quoted], timerState: TimerState = { kind: "idle" }, sessions: Session[] = []) {
  const handlers = { onSelectCustomer: vi.fn(), onPause: vi.fn(), onResume: vi.fn(), onStop: vi.fn(), onLogout: vi.fn(), onAwayChoice: vi.fn() };
  const bridge = createDesktopBridge();
  const loadSessions = vi.fn(async () => sessions);
  const view = renderHook(
    ({ list, state }: { list: Customer[]; state: TimerState }) =>
      useTimerCommandListener({ bridge, customers: list, timerState: state, ownerUserId: "u1", loadSessions, ...handlers }),
    { initialProps: { list: customers, state: timerState } },
  );
  return { ...view, handlers, loadSessions };
}

async function trayAction(detail: unknown) {
  await act(async () => void window.dispatchEvent(new CustomEvent("bw-tray-action", { detail })));
}

const calls = (handlers: Record<string, { mock: { calls: unknown[][] } }>) =>
  Object.entries(handlers).flatMap(([name, handler]) => handler.mock.calls.map((args) => [name, ...args]));

afterEach(() => vi.restoreAllMocks());

it("turns each tray action into its timer operation", async () => {
  const { handlers } = listen();
  for (const type of ["pause", "resume", "stop", "logout"]) await trayAction({ type });
  await trayAction({ type: "select-customer", customerId: 'c"2\\' });
  expect(calls(handlers)).toEqual([["onSelectCustomer", quoted], ["onPause"], ["onResume"], ["onStop"], ["onLogout"]]);
});

it("turns the tray's away choices into the decision", async () => {
  const { handlers } = listen();
  for (const type of ["discard-away-time", "keep-away-time", "discard-and-continue"]) await trayAction({ type });
  expect(calls(handlers)).toEqual([
    ["onAwayChoice", "discard"],
    ["onAwayChoice", "keep"],
    ["onAwayChoice", "discard-and-continue"],
  ]);
});

it("starts, stops and resumes the timer from the shortcut, as the timer stands at the press", async () => {
  const { handlers, rerender, loadSessions } = listen([acme, quoted], { kind: "idle" }, [testSession({ customerId: 'c"2\\' })]);
  await trayAction({ type: "toggle-timer" });
  expect(loadSessions).toHaveBeenCalledWith("u1");
  const timer = { customerId: 'c"2\\', startedAt: "2026-03-01T09:00:00.000Z", description: "", hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: "t" };
  rerender({ list: [acme, quoted], state: { kind: "running", ...timer } });
  await trayAction({ type: "toggle-timer" });
  rerender({ list: [acme, quoted], state: { kind: "paused", ...timer, pausedAt: "2026-03-01T09:05:00.000Z", elapsedMs: 300_000 } });
  await trayAction({ type: "toggle-timer" });
  expect(calls(handlers)).toEqual([["onSelectCustomer", quoted], ["onResume"], ["onStop"]]);
});

it.each<[string, unknown]>([
  ["an unknown customer", { type: "select-customer", customerId: "gone" }],
  ["a select without a customer", { type: "select-customer" }],
  ["an unknown action", { type: "shutdown" }],
  ["an inherited name", { type: "toString" }],
  ["no detail", null],
])("ignores %s without a log", async (_, detail) => {
  const log = vi.spyOn(console, "error");
  const { handlers } = listen();
  await trayAction(detail);
  expect(calls(handlers)).toEqual([]);
  expect(log).not.toHaveBeenCalled();
});

it("selects from the newest customer list and stops listening when unmounted", async () => {
  const { handlers, rerender, unmount } = listen([]);
  await trayAction({ type: "select-customer", customerId: "c1" });
  rerender({ list: [acme], state: { kind: "idle" } });
  await trayAction({ type: "select-customer", customerId: "c1" });
  unmount();
  await trayAction({ type: "pause" });
  expect(calls(handlers)).toEqual([["onSelectCustomer", acme]]);
});

it("logs a failed operation, thrown or rejected", async () => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const { handlers } = listen();
  handlers.onPause.mockRejectedValue(new Error("disk full"));
  handlers.onStop.mockImplementation(() => {
    throw new Error("no database");
  });
  await trayAction({ type: "pause" });
  await trayAction({ type: "stop" });
  expect(error.mock.calls).toEqual([
    ["[desktop] tray command failed:", new Error("disk full")],
    ["[desktop] tray command failed:", new Error("no database")],
  ]);
});
