import type { AwayDecision, AwaySignal, RunningTimerState, TimerState } from "../records";
import { instantOf } from "../validation";
import { closePeriod, type TimerChange } from "./timerTransitions";

/** What the user does with the time a provisional stop left out. */
export type AwayChoice = "discard" | "keep" | "discard-and-continue";

/** The stored decision when it still belongs to the timer state written at `stateUpdatedAt`; instants compare, not texts. */
export function pendingAway(away: AwayDecision | null | undefined, stateUpdatedAt: string): AwayDecision | null {
  if (!away) return null;
  const belongs = instantOf(away.stateUpdatedAt);
  return !Number.isNaN(belongs) && belongs === instantOf(stateUpdatedAt) ? away : null;
}

/**
 * Stops a running timer because the user was away since `awaySince`: the period closes there,
 * and the decision to keep or discard the away time waits beside the new idle state. The change
 * itself is made `at` (now), so it is newer than the running state it replaces on every device,
 * even when the user left before that state was written.
 */
export function awayStop(
  current: TimerState,
  awaySince: string,
  signal: AwaySignal,
  owner: string,
  at: string,
): { change: TimerChange; away: AwayDecision | null } {
  const closed = closePeriod(current, awaySince, owner);
  const change: TimerChange = { state: { kind: "idle" }, finished: closed && { ...closed, createdAt: at, updatedAt: at }, at };
  const away = current.kind === "running" ? { stateUpdatedAt: at, awaySince, signal, timer: current } : null;
  return { change, away };
}

/**
 * The change a choice makes at `at`, or null when the timer is no longer idle (it was started,
 * resumed or adopted since, so the decision lapsed). "discard" writes the idle state again,
 * which retires the decision everywhere; "keep" restores the timer as it ran, same start and id,
 * and deletes the period the stop closed; "discard-and-continue" starts the same work afresh now.
 */
export function decideAway(
  choice: AwayChoice,
  away: AwayDecision,
  current: TimerState,
  at: string,
  owner: string,
  newId: () => string,
): TimerChange | null {
  if (current.kind !== "idle") return null;
  if (choice === "discard") return { state: current, finished: null, at };
  if (choice === "keep") {
    const closed = closePeriod(away.timer, away.awaySince, owner);
    return { state: away.timer, finished: null, deleted: closed ? { ...closed, deletedAt: at, updatedAt: at } : undefined, at };
  }
  const state: RunningTimerState = { ...away.timer, startedAt: at, clientCreatedId: newId() };
  return { state, finished: null, at };
}
