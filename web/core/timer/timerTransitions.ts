import type { Customer, PausedTimerState, RunningTimerState, Session, TimerState } from "../records";

/** A new timer state, the period of work it closed (if any), and the instant of the change. */
export interface TimerChange {
  state: TimerState;
  finished: Session | null;
  /** A closed period taken back, marked deleted. */
  deleted?: Session;
  at: string;
}

function shiftTimestamp(timestamp: string, ms: number): string {
  return new Date(Date.parse(timestamp) + ms).toISOString();
}

/**
 * The session a timer state leaves behind when it ends at `at`. A paused timer ends where the
 * work stopped, so paused time is never part of a session; a period never ends before it starts.
 */
export function closePeriod(state: TimerState, at: string, owner: string): Session | null {
  if (state.kind === "idle") return null;
  let endedAt = state.kind === "paused" ? shiftTimestamp(state.startedAt, state.elapsedMs) : at;
  const start = Date.parse(state.startedAt);
  if (Date.parse(endedAt) <= start) endedAt = shiftTimestamp(state.startedAt, 1);
  return {
    id: state.clientCreatedId,
    ownerUserId: owner,
    customerId: state.customerId,
    startedAt: state.startedAt,
    endedAt,
    description: state.description,
    source: "timer",
    hourlyRateSnapshot: state.hourlyRateSnapshot,
    currencySnapshot: state.currencySnapshot,
    clientCreatedId: state.clientCreatedId,
    createdAt: at,
    updatedAt: at,
    deletedAt: null,
  };
}

/** Starts tracking a customer; for another customer than the current one this is a switch. */
export function startTimer(current: TimerState, customer: Customer, at: string, owner: string, newId: () => string): TimerChange {
  if (current.kind !== "idle" && current.customerId === customer.id) return { state: current, finished: null, at };
  const state: RunningTimerState = {
    kind: "running",
    customerId: customer.id,
    startedAt: at,
    description: "",
    hourlyRateSnapshot: customer.hourlyRate,
    currencySnapshot: customer.currency,
    clientCreatedId: newId(),
  };
  return { state, finished: closePeriod(current, at, owner), at };
}

export function pauseTimer(current: TimerState, at: string): TimerChange {
  if (current.kind !== "running") return { state: current, finished: null, at };
  const elapsedMs = Math.max(0, Date.parse(at) - Date.parse(current.startedAt));
  const state: PausedTimerState = { ...current, kind: "paused", pausedAt: at, elapsedMs };
  return { state, finished: null, at };
}

/** Moves the effective start later by the paused time, so the worked time carries on where it stopped. */
export function resumeTimer(current: TimerState, at: string): TimerChange {
  if (current.kind !== "paused") return { state: current, finished: null, at };
  const { pausedAt: _pausedAt, elapsedMs, ...work } = current;
  const state: RunningTimerState = { ...work, kind: "running", startedAt: shiftTimestamp(at, -elapsedMs) };
  return { state, finished: null, at };
}

export function stopTimer(current: TimerState, at: string, owner: string): TimerChange {
  return { state: { kind: "idle" }, finished: closePeriod(current, at, owner), at };
}

export function describeTimer(current: TimerState, description: string, at: string): TimerChange {
  return { state: current.kind === "idle" ? current : { ...current, description }, finished: null, at };
}

/** Worked milliseconds at the tick: frozen while paused, never below 0 while running. */
export function elapsedAt(state: TimerState, tickMs: number): number {
  if (state.kind === "idle") return 0;
  if (state.kind === "paused") return state.elapsedMs;
  return Math.max(0, tickMs - Date.parse(state.startedAt));
}
