import { useEffect, useMemo, useRef, useState } from "react";
import type { NotificationPermissionValue } from "../core/bridge/commands";
import { onSystemIdleSignal } from "../core/bridge/desktopBridge";
import {
  readNotificationDiagnostics,
  readNotificationPermission,
  requestNotificationPermission,
  sendReminderNotification,
  TEST_NOTIFICATION_BODY,
  testNotificationSound,
  type NotificationDiagnostics,
} from "../core/bridge/notifications";
import { getShellInvoke, isShellRuntime } from "../core/bridge/shellRuntime";
import {
  createAutoStopper,
  heartbeatGapStart,
  hiddenPageStop,
  readShellIdleSignal,
  type AutoStopSignal,
  type LastAutoStop,
} from "../core/idle/autoStop";
import {
  dismissReminder,
  NO_REMINDER,
  REMINDER_MESSAGE,
  reminderPending,
  scheduleReminder,
  shouldNotifyReminder,
  type ReminderCycle,
} from "../core/idle/reminder";
import type { TimerPreferences, TimerState } from "../core/records";
import { useTimerPreferences, type TimerPreferencesOptions } from "./useTimerPreferences";

export interface IdleTimerPolicyOptions {
  state: TimerState;
  /** Stops the timer with the work ending at `stoppedAt`. */
  /** Answers whether the timer was stopped. */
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

export interface IdleReminder {
  visible: boolean;
  message: string;
  lastAutoStop: LastAutoStop | null;
  notificationPermission: NotificationPermissionValue;
  onDismiss(): void;
  onStart(): void;
  /** Asks for the permission; once granted, system notifications are switched on. */
  onEnableNotifications(): Promise<NotificationPermissionValue>;
  /** True when the test notification went out. */
  onSendTestNotification(): Promise<boolean>;
  onTestNotificationSound(): Promise<NotificationDiagnostics | null>;
  onReadNotificationDiagnostics(): Promise<NotificationDiagnostics | null>;
}

// setTimeout fires at once past this delay, so longer waits are taken in steps.
const LONGEST_TIMEOUT_MS = 2 ** 31 - 1;

// Until the user's preferences are read, the defaults say nothing about what the user chose: no
// away signal stops a timer, no reminder shows and the shell is not asked to watch input.
const beforeLoad = (preferences: TimerPreferences): TimerPreferences => ({ ...preferences, autoStopOnIdle: false, idleReminderEnabled: false });

/**
 * Stops a running timer when the user was away (the shell's idle signals, the page's own
 * heartbeat, a hidden page) and reminds the user when no timer runs.
 *
 * The page's own checks watch only a browser tab. Inside the shell a hidden or minimised main
 * window is the normal way to work while the tray title ticks (the page's timers then beat
 * slowly), and sleeps reach the page as the shell ticker's own "heartbeat-gap" signal.
 */
export function useIdleTimerPolicy(options: IdleTimerPolicyOptions): {
  /** The user's preferences, to show and change. */
  preferences: TimerPreferences;
  /** What the policy acts on, and what the shell is to act on too. */
  preferencesInForce: TimerPreferences;
  reminder: IdleReminder;
} {
  const { state, preferences: given, initialPreferences, onPreferencesChange, preferencesStore, nowMs = Date.now, heartbeatIntervalMs = 1000 } = options;
  const { preferences, known, changePreferences } = useTimerPreferences({
    preferences: given,
    initial: initialPreferences,
    onPreferencesChange,
    store: preferencesStore,
  });
  const inForce = useMemo(() => (known ? preferences : beforeLoad(preferences)), [known, preferences]);
  const [lastAutoStop, setLastAutoStop] = useState<LastAutoStop | null>(null);
  const [pageChecks] = useState(() => !isShellRuntime());
  const [permission, setPermission] = useState<NotificationPermissionValue>("unsupported");
  const [cycle, setCycle] = useState<ReminderCycle>(NO_REMINDER);

  // Listeners and timers read the newest inputs at the moment they act.
  const latest = useRef({ ...options, preferences, inForce, nowMs });
  useEffect(() => {
    latest.current = { ...options, preferences, inForce, nowMs };
  });

  const [considerAutoStop] = useState(() => {
    const consider = createAutoStopper({
      current: () => ({ state: latest.current.state, preferences: latest.current.inForce }),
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
      const gapStart = heartbeatGapStart(previousBeat, now, latest.current.inForce, heartbeatIntervalMs);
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
      const stopAt = hiddenPageStop(hiddenAt, latest.current.nowMs(), latest.current.inForce);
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

  useEffect(() => {
    let ended = false;
    void readNotificationPermission().then((read) => ended || setPermission(read));
    return () => {
      ended = true;
    };
  }, []);

  // A new wait whenever the timer's kind or the reminder's switch or delay change; a timer
  // that runs again also retires the last auto-stop notice.
  const { idleReminderEnabled, idleReminderAfterMinutes, idleReminderSystemNotifications } = inForce;
  useEffect(() => {
    setCycle(scheduleReminder(state.kind, latest.current.inForce, latest.current.nowMs()));
    if (state.kind !== "idle") setLastAutoStop(null);
  }, [state.kind, idleReminderEnabled, idleReminderAfterMinutes]);

  const pending = reminderPending(cycle, state.kind);
  const dueAtMs = cycle.nextAtMs;
  useEffect(() => {
    if (!pending || dueAtMs === null) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const wait = () => {
      const delay = dueAtMs - latest.current.nowMs();
      if (delay <= 0) setCycle((current) => (current.nextAtMs === dueAtMs ? { ...current, visible: true } : current));
      else timer = setTimeout(wait, Math.min(delay, LONGEST_TIMEOUT_MS));
    };
    wait();
    return () => clearTimeout(timer);
  }, [pending, dueAtMs]);

  const sentForThisShowing = useRef(false);
  useEffect(() => {
    if (!cycle.visible) {
      sentForThisShowing.current = false;
      return;
    }
    const send = shouldNotifyReminder({
      visible: cycle.visible,
      sentForThisShowing: sentForThisShowing.current,
      preferences: latest.current.inForce,
      permission,
      inShell: getShellInvoke() !== undefined,
    });
    if (!send) return;
    sentForThisShowing.current = true;
    void sendReminderNotification(REMINDER_MESSAGE);
  }, [cycle.visible, permission, idleReminderSystemNotifications]);

  const actions = useMemo(() => {
    const dismiss = () => setCycle(dismissReminder(latest.current.inForce, latest.current.nowMs()));
    const request = async () => {
      const requested = await requestNotificationPermission();
      setPermission(requested);
      return requested;
    };
    return {
      onDismiss: dismiss,
      onStart() {
        dismiss();
        latest.current.onReminderStart?.();
      },
      async onEnableNotifications() {
        const requested = await request();
        if (requested === "granted") await changePreferences({ ...latest.current.preferences, idleReminderSystemNotifications: true });
        return requested;
      },
      async onSendTestNotification() {
        return (await request()) === "granted" && sendReminderNotification(TEST_NOTIFICATION_BODY);
      },
      onTestNotificationSound: testNotificationSound,
      onReadNotificationDiagnostics: readNotificationDiagnostics,
    };
  }, [changePreferences]);

  return {
    preferences,
    preferencesInForce: inForce,
    reminder: { visible: cycle.visible, message: REMINDER_MESSAGE, lastAutoStop, notificationPermission: permission, ...actions },
  };
}
