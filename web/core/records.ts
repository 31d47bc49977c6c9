/** The page records: customers, sessions, the timer of one user, device preferences and queued changes. */

import type { RoundingMinutes, RoundingMode } from "./reports/rounding";

/** Owner of records made while nobody is signed in. */
export const LOCAL_OWNER = "local";

export interface Customer {
  id: string;
  ownerUserId: string;
  name: string;
  hourlyRate: number;
  currency: string;
  isActive: boolean;
  isPinned: boolean;
  deletedAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export type SessionSource = "timer" | "manual";

export interface Session {
  id: string;
  ownerUserId: string;
  customerId: string;
  startedAt: string;
  endedAt: string | null;
  description: string;
  source: SessionSource;
  hourlyRateSnapshot: number;
  currencySnapshot: string;
  clientCreatedId: string;
  createdAt: string;
  updatedAt: string;
  deletedAt: string | null;
}

export interface IdleTimerState {
  kind: "idle";
}

export interface RunningTimerState {
  kind: "running";
  customerId: string;
  /** Effective start: while running, the worked time is now minus this instant. */
  startedAt: string;
  description: string;
  hourlyRateSnapshot: number;
  currencySnapshot: string;
  clientCreatedId: string;
}

export interface PausedTimerState {
  kind: "paused";
  customerId: string;
  startedAt: string;
  pausedAt: string;
  /** Worked time at the moment of the pause. */
  elapsedMs: number;
  description: string;
  hourlyRateSnapshot: number;
  currencySnapshot: string;
  clientCreatedId: string;
}

export type TimerState = IdleTimerState | RunningTimerState | PausedTimerState;

export const IDLE_TIMER_STATE: IdleTimerState = Object.freeze({ kind: "idle" });

/** What made the user count as away. */
export type AwaySignal = "sleep" | "screen-lock" | "input-idle" | "heartbeat-gap" | "visibility-gap";

/**
 * A timer stopped because the user was away, kept until the user keeps or discards the away
 * time. It belongs to the idle timer state written by the stop and holds only while that state
 * is the current one, so any later timer change (here, on another device or by an older page)
 * retires it.
 */
export interface AwayDecision {
  /** `updatedAt` of the timer state the stop wrote. */
  stateUpdatedAt: string;
  /** When the user left: the end of the session the stop closed. */
  awaySince: string;
  signal: AwaySignal;
  /** The timer as it ran before the stop. */
  timer: RunningTimerState;
}

export interface ActiveTimerState {
  ownerUserId: string;
  state: TimerState;
  updatedAt: string;
  /** Absent from entries queued before away decisions existed. */
  away?: AwayDecision | null;
}

export interface IdleSignals {
  sleep: boolean;
  screenLock: boolean;
  /** No keyboard or pointer input for the idle threshold, as the desktop reports it. */
  inputIdle: boolean;
  visibilityGap: boolean;
}

export interface TimerPreferences {
  autoStopOnIdle: boolean;
  idleThresholdMinutes: number;
  idleSignals: IdleSignals;
  idleReminderEnabled: boolean;
  idleReminderAfterMinutes: number;
  idleReminderRepeatMinutes: number;
  idleReminderSystemNotifications: boolean;
  /** How the report rounds each session's time ("none", "up", "nearest" or "down"). */
  reportRoundingMode: RoundingMode;
  /** The rounding increment in minutes. */
  reportRoundingMinutes: RoundingMinutes;
  /** Global shortcut that starts or stops the timer, e.g. "Ctrl+Alt+T"; empty when off. */
  shortcutToggleTimer: string;
  /** Global shortcut that shows the window; empty when off. */
  shortcutShowWindow: string;
}

export const DEFAULT_TIMER_PREFERENCES: TimerPreferences = Object.freeze({
  autoStopOnIdle: true,
  idleThresholdMinutes: 10,
  idleSignals: Object.freeze({ sleep: true, screenLock: true, inputIdle: true, visibilityGap: true }),
  idleReminderEnabled: true,
  idleReminderAfterMinutes: 10,
  idleReminderRepeatMinutes: 30,
  idleReminderSystemNotifications: false,
  reportRoundingMode: "none",
  reportRoundingMinutes: 15,
  shortcutToggleTimer: "",
  shortcutShowWindow: "",
});

/**
 * One change of the preferences, applied to the newest stored ones rather than to those on screen,
 * which may be older than a change not yet shown or one saved by another page.
 */
export type TimerPreferencesChange = (current: TimerPreferences) => TimerPreferences;

/** A stored or partial preferences record: anything missing falls back to the defaults. */
export type StoredTimerPreferences = Partial<Omit<TimerPreferences, "idleSignals">> & {
  idleSignals?: Partial<IdleSignals>;
};

/**
 * Overlays the given fields on the defaults, with the idle signals overlaid one level deeper.
 * Fields the defaults do not know are kept, so newer builds' settings survive an older page.
 */
export function completeTimerPreferences(given?: StoredTimerPreferences | null): TimerPreferences {
  return {
    ...DEFAULT_TIMER_PREFERENCES,
    ...given,
    idleSignals: { ...DEFAULT_TIMER_PREFERENCES.idleSignals, ...given?.idleSignals },
  } as TimerPreferences;
}

export type QueuedOperationKind = "create" | "update" | "delete";

export type QueuedRecord =
  | { recordType: "customer"; payload: Customer }
  | { recordType: "session"; payload: Session }
  | { recordType: "activeTimerState"; payload: ActiveTimerState };

export type QueuedOperation = QueuedRecord & {
  id: string;
  ownerUserId: string;
  operation: QueuedOperationKind;
  /** The changed record's id; for the active timer state the owner's id. */
  recordId: string;
  retryCount: number;
  lastError: string | null;
  /** The instant of the change; the queue is pushed in this order. */
  createdAt: string;
  updatedAt: string;
};

/** A fresh queue entry for a change made at `at`. */
export function newQueuedOperation(
  entry: QueuedRecord & { id: string; ownerUserId: string; operation: QueuedOperationKind; recordId: string; at: string },
): QueuedOperation {
  const { at, ...rest } = entry;
  return { ...rest, retryCount: 0, lastError: null, createdAt: at, updatedAt: at };
}

/** The current instant in the one timestamp form the pages write (UTC, milliseconds, "Z"). */
export function nowTimestamp(): string {
  return new Date().toISOString();
}

export function newRecordId(): string {
  return crypto.randomUUID();
}
