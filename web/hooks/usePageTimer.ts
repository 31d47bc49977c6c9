import { useCallback, useRef, useState } from "react";
import { createDesktopBridge, type DesktopBridge } from "../core/bridge/desktopBridge";
import type { AwaySignal, Customer, TimerPreferences, TimerState } from "../core/records";
import type { AwayChoice } from "../core/timer/away";
import { useGlobalShortcuts } from "./useGlobalShortcuts";
import { useIdleTimerPolicy } from "./useIdleTimerPolicy";
import { useTimerCommandListener } from "./useTimerCommandListener";
import { useTimerController } from "./useTimerController";
import { useTrayStateSync } from "./useTrayStateSync";

export interface PageTimerOptions {
  ownerUserId: string;
  /** The stored state the page read before it showed. */
  initialState: TimerState;
  /** The device's stored preferences, when the page read them before it showed. */
  initialPreferences?: TimerPreferences;
  /** The customers the tray lists and a tray "select" may name. */
  customers: readonly Customer[];
  /** The reminder's "start" action beyond hiding the banner. */
  onReminderStart(bridge: DesktopBridge): void;
  /** The tray's "Log out". */
  onLogout(): unknown;
  /** Runs after every change of the timer, whether the page, the tray or the idle policy made it. */
  afterChange?(): Promise<unknown>;
}

/**
 * The page's timer, kept in step with the tray (its state and its menu) and stopped by the idle
 * policy. Synchronisation stays with whoever shows its status; the timer follows every completed
 * synchronisation on its own.
 */
export function usePageTimer(options: PageTimerOptions) {
  const { ownerUserId, initialState, initialPreferences, customers, onReminderStart, onLogout, afterChange } = options;
  const timer = useTimerController({ ownerUserId, initialState });
  const [bridge] = useState(createDesktopBridge);

  // The operations stay the same functions while the page renders, so the tray listener is not
  // renewed with every render.
  const after = useRef(afterChange);
  after.current = afterChange;
  const followed = useCallback(async <T>(change: Promise<T>) => {
    const result = await change;
    await after.current?.();
    return result;
  }, []);
  const { goIdle, goAway, decideAway: decide, start: startTimer, pause: pauseTimer, resume: resumeTimer } = timer;
  const start = useCallback((customer: Customer) => followed(startTimer(customer)), [followed, startTimer]);
  const pause = useCallback(() => followed(pauseTimer()), [followed, pauseTimer]);
  const resume = useCallback(() => followed(resumeTimer()), [followed, resumeTimer]);
  const stop = useCallback(() => followed(goIdle()), [followed, goIdle]);
  const decideAway = useCallback((choice: AwayChoice) => followed(decide(choice)), [followed, decide]);
  const autoStop = useCallback((stoppedAt: string, signal: AwaySignal) => followed(goAway(stoppedAt, signal)), [followed, goAway]);

  const { preferences, preferencesInForce, known, changePreferences, reminder } = useIdleTimerPolicy({
    state: timer.state,
    initialPreferences,
    onAutoStop: autoStop,
    onReminderStart: () => onReminderStart(bridge),
  });
  useTrayStateSync({
    customers,
    timerState: timer.state,
    awayPending: timer.away !== null,
    // Until the stored preferences are read, the shell is not asked to act on the defaults.
    preferences: preferencesInForce,
    notificationPermission: reminder.notificationPermission,
    bridge,
  });
  useTimerCommandListener({
    bridge,
    customers,
    timerState: timer.state,
    ownerUserId,
    onSelectCustomer: start,
    onPause: pause,
    onResume: resume,
    onStop: stop,
    onLogout,
    onAwayChoice: decideAway,
  });

  // The shell binds the keys from whichever page it shows first.
  const shortcuts = useGlobalShortcuts({ preferences, known });

  return {
    state: timer.state,
    away: timer.away,
    start,
    pause,
    resume,
    stop,
    decideAway,
    updateDescription: timer.updateDescription,
    bridge,
    /** The user's timer preferences, to show and change. */
    preferences,
    changePreferences,
    reminder,
    /** What the desktop made of the global shortcuts. */
    shortcuts,
  };
}
