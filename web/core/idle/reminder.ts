import type { NotificationPermissionValue } from "../bridge/commands";
import type { TimerPreferences, TimerState } from "../records";
import { minutesToMs } from "./minutes";

export const REMINDER_MESSAGE = "No timer is running. Start one if you are working.";

/** The banner and when it is next due; both hidden and not due while a timer runs. */
export interface ReminderCycle {
  visible: boolean;
  nextAtMs: number | null;
}

export const NO_REMINDER: ReminderCycle = { visible: false, nextAtMs: null };

/** A new wait, from now, whenever the timer's kind or the reminder's switch or delay change. */
export function scheduleReminder(timerKind: TimerState["kind"], preferences: TimerPreferences, nowMs: number): ReminderCycle {
  if (timerKind !== "idle" || !preferences.idleReminderEnabled) return NO_REMINDER;
  return { visible: false, nextAtMs: nowMs + minutesToMs(preferences.idleReminderAfterMinutes) };
}

/** Hides the banner; it comes back after the repeat interval. */
export function dismissReminder(preferences: TimerPreferences, nowMs: number): ReminderCycle {
  return { visible: false, nextAtMs: nowMs + minutesToMs(preferences.idleReminderRepeatMinutes) };
}

/** Whether the banner is waiting to be shown. */
export function reminderPending(cycle: ReminderCycle, timerKind: TimerState["kind"]): cycle is { visible: false; nextAtMs: number } {
  return cycle.nextAtMs !== null && !cycle.visible && timerKind === "idle";
}

/**
 * A showing banner also goes out as a web notification, once per showing, when the user asked
 * for system notifications and the browser allows them. Inside the shell the shell's own
 * reminder notifies instead.
 */
export function shouldNotifyReminder(options: {
  visible: boolean;
  sentForThisShowing: boolean;
  preferences: TimerPreferences;
  permission: NotificationPermissionValue;
  inShell: boolean;
}): boolean {
  const { visible, sentForThisShowing, preferences, permission, inShell } = options;
  return visible && !sentForThisShowing && preferences.idleReminderSystemNotifications && permission === "granted" && !inShell;
}
