import { useEffect, useMemo, useRef, useState } from "react";
import type { NotificationPermissionValue } from "../core/bridge/commands";
import {
  readNotificationDiagnostics,
  readNotificationPermission,
  requestNotificationPermission,
  sendReminderNotification,
  TEST_NOTIFICATION_BODY,
  testNotificationSound,
  type NotificationDiagnostics,
} from "../core/bridge/notifications";
import { getShellInvoke } from "../core/bridge/shellRuntime";
import {
  dismissReminder,
  NO_REMINDER,
  REMINDER_MESSAGE,
  reminderPending,
  scheduleReminder,
  shouldNotifyReminder,
  type ReminderCycle,
} from "../core/idle/reminder";
import type { TimerPreferences, TimerPreferencesChange, TimerState } from "../core/records";

export interface IdleReminderOptions {
  state: TimerState;
  /** What the reminder acts on: the user's preferences once they are read. */
  preferencesInForce: TimerPreferences;
  /** Enabling notifications switches them on in the user's preferences. */
  changePreferences(change: TimerPreferencesChange): Promise<void>;
  /** The reminder's "start" action beyond hiding the banner. */
  onReminderStart?(): void;
  nowMs: () => number;
}

/** The reminder banner, its system notification and the notification permission behind it. */
export interface IdleReminderBanner {
  visible: boolean;
  message: string;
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

/** Reminds the user, after the chosen delay and then again at its interval, that no timer runs. */
export function useIdleReminder(options: IdleReminderOptions): IdleReminderBanner {
  const { state, preferencesInForce, changePreferences } = options;
  const [permission, setPermission] = useState<NotificationPermissionValue>("unsupported");
  const [cycle, setCycle] = useState<ReminderCycle>(NO_REMINDER);

  // Timers and actions read the newest inputs at the moment they act.
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });

  useEffect(() => {
    let ended = false;
    void readNotificationPermission().then((read) => ended || setPermission(read));
    return () => {
      ended = true;
    };
  }, []);

  // A new wait whenever the timer's kind or the reminder's switch or delay change.
  const { idleReminderEnabled, idleReminderAfterMinutes, idleReminderSystemNotifications } = preferencesInForce;
  useEffect(() => {
    setCycle(scheduleReminder(state.kind, latest.current.preferencesInForce, latest.current.nowMs()));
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
      preferences: latest.current.preferencesInForce,
      permission,
      inShell: getShellInvoke() !== undefined,
    });
    if (!send) return;
    sentForThisShowing.current = true;
    void sendReminderNotification(REMINDER_MESSAGE);
  }, [cycle.visible, permission, idleReminderSystemNotifications]);

  const actions = useMemo(() => {
    const dismiss = () => setCycle(dismissReminder(latest.current.preferencesInForce, latest.current.nowMs()));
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
        if (requested === "granted") await changePreferences((current) => ({ ...current, idleReminderSystemNotifications: true }));
        return requested;
      },
      async onSendTestNotification() {
        return (await request()) === "granted" && sendReminderNotification(TEST_NOTIFICATION_BODY);
      },
      onTestNotificationSound: testNotificationSound,
      onReadNotificationDiagnostics: readNotificationDiagnostics,
    };
  }, [changePreferences]);

  return { visible: cycle.visible, message: REMINDER_MESSAGE, notificationPermission: permission, ...actions };
}
