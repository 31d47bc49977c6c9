import { useEffect, useRef, useState } from "react";
import { onSystemIdleSignal } from "../core/bridge/desktopBridge";
import { isShellRuntime } from "../core/bridge/shellRuntime";
import {
  createAutoStopper,
  heartbeatGapStart,
  hiddenPageStop,
  readShellIdleSignal,
  type AutoStopSignal,
  type LastAutoStop,
} from "../core/idle/autoStop";
import type { TimerPreferences, TimerState } from "../core/records";

export interface AwayStopOptions {
  state: TimerState;
  /** What the stop acts on: the user's preferences once they are read. */
  preferences: TimerPreferences;
  /** Stops the timer with the work ending at `stoppedAt`; answers whether the timer was stopped. */
  onAutoStop(stoppedAt: string, signal: AutoStopSignal): Promise<boolean>;
  nowMs: () => number;
  heartbeatIntervalMs: number;
}

/**
 * Stops a running timer when the user was away: the shell's idle signals, and outside the shell
 * the page's own heartbeat and a hidden page. Answers the last stop it made, until a timer runs again.
 *
 * The page's own checks watch only a browser tab. Inside the shell a hidden or minimised main
 * window is the normal way to work while the tray title ticks (the page's timers then beat
 * slowly), and sleeps reach the page as the shell ticker's own "heartbeat-gap" signal.
 */
export function useAwayStop(options: AwayStopOptions): LastAutoStop | null {
  const { state, heartbeatIntervalMs } = options;
  const [lastAutoStop, setLastAutoStop] = useState<LastAutoStop | null>(null);
  const [pageChecks] = useState(() => !isShellRuntime());

  // Listeners and timers read the newest inputs at the moment they act.
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });

  const [considerAutoStop] = useState(() => {
    const consider = createAutoStopper({
      current: () => ({ state: latest.current.state, preferences: latest.current.preferences }),
      stop: (stoppedAt, signal) => latest.current.onAutoStop(stoppedAt, signal),
      stopped: setLastAutoStop,
    });
    return (stopAtMs: number, signal: AutoStopSignal) =>
      consider(stopAtMs, signal).catch((error: unknown) => console.error("[idle-policy] auto-stop failed:", error));
  });

  useEffect(
    () =>
      onSystemIdleSignal((detail) => {
        const signal = readShellIdleSignal(detail);
        if (signal) void considerAutoStop(signal.stopAtMs, signal.signal);
      }),
    [considerAutoStop],
  );

  useEffect(() => {
    if (!pageChecks) return;
    let previousBeat = latest.current.nowMs();
    const beat = setInterval(() => {
      const now = latest.current.nowMs();
      const gapStart = heartbeatGapStart(previousBeat, now, latest.current.preferences, heartbeatIntervalMs);
      previousBeat = now;
      if (gapStart !== null) void considerAutoStop(gapStart, "heartbeat-gap");
    }, heartbeatIntervalMs);
    return () => clearInterval(beat);
  }, [considerAutoStop, heartbeatIntervalMs, pageChecks]);

  useEffect(() => {
    if (!pageChecks) return;
    let hiddenAt: number | null = null;
    const hide = () => {
      hiddenAt = latest.current.nowMs();
    };
    const show = () => {
      if (hiddenAt === null) return;
      const stopAt = hiddenPageStop(hiddenAt, latest.current.nowMs(), latest.current.preferences);
      hiddenAt = null;
      if (stopAt !== null) void considerAutoStop(stopAt, "visibility-gap");
    };
    const onVisibilityChange = () => (document.visibilityState === "hidden" ? hide() : show());
    document.addEventListener("visibilitychange", onVisibilityChange);
    window.addEventListener("pagehide", hide);
    window.addEventListener("pageshow", show);
    return () => {
      document.removeEventListener("visibilitychange", onVisibilityChange);
      window.removeEventListener("pagehide", hide);
      window.removeEventListener("pageshow", show);
    };
  }, [considerAutoStop, pageChecks]);

  // A timer that runs again retires the last stop's notice.
  useEffect(() => {
    if (state.kind !== "idle") setLastAutoStop(null);
  }, [state.kind]);

  return lastAutoStop;
}
