// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { expect, it } from "vitest";
import type { QueuedOperation, TimerState } from "../core/records";
import type { StoreCommit } from "../core/store";
import { testCustomer } from "../core/testRecords";
import { useTimerController } from "./useTimerController";

/** In-memory storage with one stored timer state per owner. */
function memoryStorage(stored: Record<string, TimerState>) {
  const queue: QueuedOperation[] = [];
  return {
    queue,
    getTimerState: async (owner = "local") => stored[owner] ?? { kind: "idle" as const },
    getAwayDecision: async () => null,
    commit: async ({ timerStates = [], operations = [] }: StoreCommit) => {
      for (const { owner, state } of timerStates) stored[owner] = state;
      queue.push(...operations);
    },
    listQueuedOperations: async () => [...queue],
  };
}

const running: TimerState = {
  kind: "running",
  customerId: "c1",
  startedAt: "2025-03-01T10:00:00.000Z",
  description: "",
  hourlyRateSnapshot: 80,
  currencySnapshot: "EUR",
  clientCreatedId: "t1",
};

it("hydrates per owner, follows completed synchronisations and pauses with the worked time", async () => {
  const stored: Record<string, TimerState> = { u1: running };
  const storage = memoryStorage(stored);
  let clockMs = Date.parse("2025-03-01T10:00:30.000Z");
  const { result, rerender } = renderHook((owner: string) =>
    useTimerController({ ownerUserId: owner, now: () => new Date(clockMs).toISOString(), ...storage }),
  { initialProps: "u1" });

  expect(result.current.isReady).toBe(false);
  await waitFor(() => expect(result.current.isReady).toBe(true));
  expect(result.current.state).toEqual(running);
  clockMs += 5_000;

  await act(() => result.current.pause());
  expect(result.current.state).toMatchObject({ kind: "paused", elapsedMs: 35_000 });

  stored.u1 = { kind: "idle" };
  await act(async () => void window.dispatchEvent(new Event("bw-sync-complete")));
  expect(result.current.state.kind).toBe("paused"); // own change still queued
  storage.queue.length = 0;
  await act(async () => void window.dispatchEvent(new Event("bw-sync-complete")));
  await waitFor(() => expect(result.current.state).toEqual({ kind: "idle" }));

  await act(() => result.current.start(testCustomer({ id: "c2" })));
  expect(stored.u1).toMatchObject({ kind: "running", customerId: "c2" });
  stored.u2 = running;
  rerender("u2"); // the new owner's timer, never the previous one's
  expect(result.current.state).toEqual({ kind: "idle" });
  await waitFor(() => expect(result.current.state).toEqual(running));
  await act(() => result.current.pause());
  expect(stored.u2).toMatchObject({ kind: "paused" });
});
