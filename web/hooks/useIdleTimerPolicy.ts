import { useMemo } from "react";
import type { AutoStopSignal, LastAutoStop } from "../core/idle/autoStop";
import type { TimerPreferences, TimerPreferencesChange, TimerState } from "../core/records";
import { useAwayStop } from "./useAwayStop";
import { useIdleReminder, type IdleReminderBanner } from "./useIdleReminder";
import { useTimerPreferences, type TimerPreferencesOptions } from "./useTimerPreferences";

export interface IdleTimerPolicyOptions {
  state: TimerState;
  /** Stops the timer with the work ending at `stoppedAt`; answers whether the timer was stopped. */
  onAutoStop(stoppedAt: string, signal: AutoStopSignal): Promise<boolean>;
  /** The reminder's "start" action beyond hiding the banner. */
  onReminderStart?(): void;
  preferences?: TimerPreferences;
  /** The stored preferences, when the page read them before it rendered. */
  initialPreferences?: TimerPreferences;
  onPreferencesChange?(preferences: TimerPreferences): void;
  /** Where uncontrolled preferences are read and saved (the page store unless a test gives one). */
  preferencesStore?: TimerPreferencesOptions["store"];
  nowMs?: () => number;
  heartbeatIntervalMs?: number;
}

/** The reminder, and the notice of the last away stop shown beside it. */
export interface IdleReminder extends IdleReminderBanner {
  lastAutoStop: LastAutoStop | null;
}

// Until the user's preferences are read, the defaults say nothing about what the user chose: no
// away signal stops a timer, no reminder shows and the shell is not asked to watch input.
const beforeLoad = (preferences: TimerPreferences): TimerPreferences => ({ ...preferences, autoStopOnIdle: false, idleReminderEnabled: false });

/**
 * The device's timer preferences, and the two halves that act on them: the stop of a running
 * timer when the user was away, and the reminder when no timer runs.
 */
export function useIdleTimerPolicy(options: IdleTimerPolicyOptions): {
  /** The user's preferences, to show and change. */
  preferences: TimerPreferences;
  /** What the policy acts on, and what the shell is to act on too. */
  preferencesInForce: TimerPreferences;
  /** Whether the stored preferences have been read: the defaults before are nobody's choice. */
  known: boolean;
  /** Shows a change at once and stores it over the newest stored preferences. */
  changePreferences(change: TimerPreferencesChange): Promise<void>;
  reminder: IdleReminder;
} {
  const { state, onAutoStop, onReminderStart, nowMs = Date.now, heartbeatIntervalMs = 1000 } = options;
  const { preferences, known, changePreferences } = useTimerPreferences({
    preferences: options.preferences,
    initial: options.initialPreferences,
    onPreferencesChange: options.onPreferencesChange,
    store: options.preferencesStore,
  });
  const inForce = useMemo(() => (known ? preferences : beforeLoad(preferences)), [known, preferences]);
  const lastAutoStop = useAwayStop({ state, preferences: inForce, onAutoStop, nowMs, heartbeatIntervalMs });
  const banner = useIdleReminder({ state, preferencesInForce: inForce, changePreferences, onReminderStart, nowMs });
  return { preferences, preferencesInForce: inForce, known, changePreferences, reminder: { ...banner, lastAutoStop } };
}
