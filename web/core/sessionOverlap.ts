import type { Session, TimerState } from "./records";
import { instantOf } from "./validation";

/** What a session being saved runs into: another session of its user, or the timer's period so far. */
export type Overlap =
  | { kind: "session"; session: Session }
  | { kind: "timer"; customerId: string; startedAt: string; endedAt: string };

export interface OverlapCandidate {
  id: string;
  ownerUserId: string;
  startedAt: string;
  endedAt: string;
}

const instant = instantOf;

/** Periods that only touch (one ends as the other starts) do not overlap. */
function overlaps(startA: number, endA: number, startB: number, endB: number): boolean {
  return startA < endB && startB < endA;
}

/**
 * The not deleted sessions of the same user that the candidate overlaps, earliest first, then the
 * timer while it runs or is paused. A session without an end counts up to now, as the history shows it.
 */
export function findOverlaps(candidate: OverlapCandidate, sessions: readonly Session[], timer: TimerState, nowMs: number): Overlap[] {
  const start = instant(candidate.startedAt);
  const end = instant(candidate.endedAt);
  const found: Overlap[] = sessions
    .filter(
      (other) =>
        other.id !== candidate.id &&
        other.deletedAt === null &&
        other.ownerUserId === candidate.ownerUserId &&
        overlaps(start, end, instant(other.startedAt), other.endedAt === null ? nowMs : instant(other.endedAt)),
    )
    .sort((a, b) => instant(a.startedAt) - instant(b.startedAt))
    .map((session) => ({ kind: "session", session }));
  if (timer.kind !== "idle") {
    const timerEnd = timer.kind === "running" ? nowMs : instant(timer.pausedAt);
    if (overlaps(start, end, instant(timer.startedAt), timerEnd)) {
      found.push({ kind: "timer", customerId: timer.customerId, startedAt: timer.startedAt, endedAt: new Date(timerEnd).toISOString() });
    }
  }
  return found;
}

/**
 * The other session cut back so it no longer overlaps the candidate: one that starts earlier ends
 * at the candidate's start, one that starts later starts at the candidate's end. Undefined when
 * nothing of it would remain (it lies within the candidate) or it has no end to keep.
 */
export function trimmedSession(other: Session, candidate: OverlapCandidate, updatedAt: string): Session | undefined {
  if (other.endedAt === null) return undefined;
  if (instant(other.startedAt) < instant(candidate.startedAt)) return { ...other, endedAt: candidate.startedAt, updatedAt };
  if (instant(other.endedAt) > instant(candidate.endedAt)) return { ...other, startedAt: candidate.endedAt, updatedAt };
  return undefined;
}

/** Every overlapped session trimmed, or undefined when the timer is among them or one cannot be trimmed. */
export function trimAll(found: readonly Overlap[], candidate: OverlapCandidate, updatedAt: string): Session[] | undefined {
  const trimmed: Session[] = [];
  for (const overlap of found) {
    const session = overlap.kind === "session" ? trimmedSession(overlap.session, candidate, updatedAt) : undefined;
    if (!session) return undefined;
    trimmed.push(session);
  }
  return trimmed;
}
