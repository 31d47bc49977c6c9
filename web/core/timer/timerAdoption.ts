import type { ActiveTimerState, Session, TimerState } from "../records";
import { instantOf } from "../validation";
import { closePeriod } from "./timerTransitions";

/** A timer state and the instant of the change that made it, as this device stores it. */
export interface StoredTimer {
  state: TimerState;
  updatedAt: string;
}

/** Whether to take another device's timer, and the period of ours that it ends (if any). */
export type TimerAdoption = { adopt: false } | { adopt: true; replaced: Session | null };

/**
 * The newest change of the timer wins, whichever device made it: another device's state is taken
 * only when its change is a later instant than the stored one's (on equal instants the stored
 * state stays). Instants come from each device's clock, so a device whose clock runs behind loses
 * ties it should have won; the rule keeps every device in agreement all the same.
 *
 * A running or paused period that the newer state does not carry on (another `clientCreatedId`,
 * or no period at all) ended when that change was made: it becomes a session ending at that
 * instant, or where a paused period's work stopped if earlier. A period that would end at or
 * before its own start is dropped.
 */
export function adoptNewerTimer(stored: StoredTimer | undefined, remote: ActiveTimerState, owner: string): TimerAdoption {
  const changedAt = instantOf(remote.updatedAt);
  if (Number.isNaN(changedAt)) return { adopt: false };
  if (!stored) return { adopt: true, replaced: null };
  // A stored instant that does not parse is older than any.
  if (changedAt <= instantOf(stored.updatedAt)) return { adopt: false };
  return { adopt: true, replaced: replacedPeriod(stored.state, remote.state, changedAt, owner) };
}

function replacedPeriod(current: TimerState, next: TimerState, changedAt: number, owner: string): Session | null {
  if (current.kind === "idle") return null;
  // Paused, resumed or described elsewhere: the same period goes on.
  if (next.kind !== "idle" && next.clientCreatedId === current.clientCreatedId) return null;
  const start = instantOf(current.startedAt);
  const workEnd = current.kind === "paused" ? start + current.elapsedMs : changedAt;
  const end = Math.min(workEnd, changedAt);
  if (!(end > start)) return null;
  return { ...closePeriod(current, new Date(changedAt).toISOString(), owner)!, endedAt: new Date(end).toISOString() };
}
