import type { AwaySignal, IdleSignals, TimerPreferences, TimerState } from "../records";
import { isMacPlatform, pagePlatform } from "../platform";
import { minutesToMs } from "./minutes";

/** What made the user count as away. */
export type AutoStopSignal = AwaySignal;

const SIGNALS: Record<AutoStopSignal, { flag: keyof IdleSignals; label: string }> = {
  sleep: { flag: "sleep", label: "Sleep or wake" },
  "screen-lock": { flag: "screenLock", label: "Screen lock" },
  "input-idle": { flag: "inputIdle", label: "No keyboard or mouse input" },
  "heartbeat-gap": { flag: "visibilityGap", label: "Heartbeat gap" },
  "visibility-gap": { flag: "visibilityGap", label: "Hidden tab or suspended window" },
};

/** The name shown for a signal; a Mac calls its sleep by its name. */
export function autoStopLabel(signal: AutoStopSignal, platform: string = pagePlatform()): string {
  return signal === "sleep" && isMacPlatform(platform) ? "Mac sleep or wake" : SIGNALS[signal].label;
}

/** The last time the policy stopped a timer; `stoppedAt` is when the work ended. */
export interface LastAutoStop {
  stoppedAt: string;
  signal: AutoStopSignal;
  label: string;
}

export function autoStopAllowed(preferences: TimerPreferences, signal: AutoStopSignal): boolean {
  return preferences.autoStopOnIdle && preferences.idleSignals[SIGNALS[signal].flag];
}

/**
 * The page's own heartbeat: when beats lie at least the idle threshold plus one interval apart,
 * the page was suspended and the work ended at the previous beat.
 */
export function heartbeatGapStart(previousMs: number, nowMs: number, preferences: TimerPreferences, intervalMs: number): number | null {
  return nowMs - previousMs >= minutesToMs(preferences.idleThresholdMinutes) + intervalMs ? previousMs : null;
}

/** A page hidden for at least the threshold stops the timer with the threshold credited as worked. */
export function hiddenPageStop(hiddenAtMs: number, visibleAtMs: number, preferences: TimerPreferences): number | null {
  const thresholdMs = minutesToMs(preferences.idleThresholdMinutes);
  return visibleAtMs - hiddenAtMs >= thresholdMs ? hiddenAtMs + thresholdMs : null;
}

/**
 * A shell idle signal's detail as a stop instant, or null when it is to be ignored: no detail,
 * a type this page does not act on (such as "wake"), or an instant that is not a date.
 * The shell applied its own gap rule already, so no threshold applies here.
 */
export function readShellIdleSignal(detail: unknown): { signal: AutoStopSignal; stopAtMs: number } | null {
  if (typeof detail !== "object" || detail === null) return null;
  const { type, occurredAt } = detail as { type?: unknown; occurredAt?: unknown };
  if (type !== "sleep" && type !== "screen-lock" && type !== "input-idle" && type !== "heartbeat-gap") return null;
  if (typeof occurredAt !== "number" && typeof occurredAt !== "string") return null;
  const stopAtMs = new Date(occurredAt).getTime();
  return Number.isNaN(stopAtMs) ? null : { signal: type, stopAtMs };
}

export interface AutoStopperOptions {
  /** The newest timer state and preferences, read at each decision. */
  current(): { state: TimerState; preferences: TimerPreferences };
  /** Answers whether the timer was stopped; a timer another device is timing is left running. */
  stop(stoppedAt: string, signal: AutoStopSignal): Promise<boolean>;
  stopped(record: LastAutoStop): void;
}

/**
 * Decides each signal: a running timer is stopped at the signal's instant when the preferences
 * allow it. Signals that arrive while a stop is under way are dropped, so several signals of one
 * absence make one stop. A failed stop records nothing and rejects with its error.
 */
export function createAutoStopper({ current, stop, stopped }: AutoStopperOptions) {
  let stopping = false;
  return async function consider(stopAtMs: number, signal: AutoStopSignal): Promise<void> {
    const { state, preferences } = current();
    if (state.kind !== "running" || stopping || !autoStopAllowed(preferences, signal)) return;
    stopping = true;
    try {
      const stoppedAt = new Date(stopAtMs).toISOString();
      if (await stop(stoppedAt, signal)) stopped({ stoppedAt, signal, label: autoStopLabel(signal) });
    } finally {
      stopping = false;
    }
  };
}
