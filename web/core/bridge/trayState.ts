import { sortCustomersByPinnedThenName } from "../customers/customerDisplay";
import { isActiveCustomer } from "../customers/customerList";
import { IDLE_TIMER_STATE, type Customer, type TimerPreferences, type TimerState } from "../records";
import type { NotificationPermissionValue, TrayCustomer, TrayState } from "./commands";

/** The tray menu offers at most this many customers. */
export const TRAY_CUSTOMER_LIMIT = 8;


/**
 * The customers the tray offers: the first active ones in pinned-then-name order, with the
 * timed customer taking the last place when it would fall off the end (unless it is archived).
 */
export function buildTrayCustomers(customers: readonly Customer[], timedCustomerId: string | null): TrayCustomer[] {
  const active = sortCustomersByPinnedThenName(customers).filter(isActiveCustomer);
  const shown = active.slice(0, TRAY_CUSTOMER_LIMIT);
  const timed = active.find((customer) => customer.id === timedCustomerId);
  if (timed && !shown.includes(timed)) shown[TRAY_CUSTOMER_LIMIT - 1] = timed;
  return shown.map(({ id, name, isPinned }) => ({ id, name, isPinned }));
}

export interface TrayStateInputs {
  customers: readonly Customer[];
  timerState: TimerState;
  /** An away stop waits for the user's choice. */
  awayPending?: boolean;
  preferences: TimerPreferences;
  notificationPermission: NotificationPermissionValue;
}

// A start that does not parse counts as the epoch.
const epochMs = (timestamp: string) => Date.parse(timestamp) || 0;

/** The snapshot the shell needs to show and tick the timer and to run its own reminder. */
export function buildTrayState({ customers, timerState, awayPending = false, preferences, notificationPermission }: TrayStateInputs): TrayState {
  const timed = timerState.kind === "idle" ? null : timerState;
  return {
    timerKind: timerState.kind,
    customers: buildTrayCustomers(customers, timed?.customerId ?? null),
    activeCustomerId: timed?.customerId ?? null,
    startedAtMs: timed ? epochMs(timed.startedAt) : null,
    // The shell takes whole milliseconds only, and a pulled state may carry a fraction.
    accumulatedMs: timed?.kind === "paused" ? Math.trunc(timed.elapsedMs) : 0,
    idleThresholdMinutes: preferences.idleThresholdMinutes,
    inputIdle: preferences.autoStopOnIdle && preferences.idleSignals.inputIdle,
    awayPending,
    reminder: {
      enabled: preferences.idleReminderEnabled,
      systemNotifications: preferences.idleReminderSystemNotifications,
      notificationPermission,
      afterMinutes: preferences.idleReminderAfterMinutes,
      repeatMinutes: preferences.idleReminderRepeatMinutes,
    },
  };
}

/**
 * What the tray shows once the user signs out: no timer, nobody's customers, no reminder and no
 * watching of input, so
 * nothing of the previous user is left ticking or offered while the sign-in page shows.
 */
export function signedOutTrayState(preferences: TimerPreferences, notificationPermission: NotificationPermissionValue): TrayState {
  return buildTrayState({
    customers: [],
    timerState: IDLE_TIMER_STATE,
    preferences: { ...preferences, idleReminderEnabled: false, autoStopOnIdle: false },
    notificationPermission,
  });
}
