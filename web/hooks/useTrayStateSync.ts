import { useEffect, useMemo, useRef, useState } from "react";
import type { NotificationPermissionValue } from "../core/bridge/commands";
import { createDesktopBridge, type DesktopBridge } from "../core/bridge/desktopBridge";
import { isShellRuntime } from "../core/bridge/shellRuntime";
import { buildTrayState, signedOutTrayState } from "../core/bridge/trayState";
import { AUTH_SIGN_OUT_FAILED_EVENT, AUTH_SIGNING_OUT_EVENT } from "../core/events";
import { DEFAULT_TIMER_PREFERENCES, type Customer, type TimerPreferences, type TimerState } from "../core/records";

export interface TrayStateSyncOptions {
  customers: readonly Customer[];
  timerState: TimerState;
  /** An away stop waits for the user's choice. */
  awayPending?: boolean;
  preferences?: TimerPreferences;
  notificationPermission?: NotificationPermissionValue;
  bridge?: DesktopBridge;
}

// A refused push is not retried: the next change pushes again, and the shell keeps what it had.
const logRefusal = (error: unknown) => console.error("[desktop] failed to update the tray:", error);

/**
 * Inside the shell, pushes the tray state whenever one of its inputs is a new value, and the
 * signed-out state when the user signs out, after which it pushes nothing more: the sign-in page
 * pushes nothing, so the tray would otherwise keep ticking the previous user's timer. A sign-out
 * that failed brings the timer back to the tray.
 */
export function useTrayStateSync({
  customers,
  timerState,
  awayPending = false,
  preferences = DEFAULT_TIMER_PREFERENCES,
  notificationPermission = "unsupported",
  bridge,
}: TrayStateSyncOptions): void {
  const tray = useMemo(() => bridge ?? createDesktopBridge(), [bridge]);
  // Once the user signs out this page is on its way to the sign-in page: nothing it still
  // renders may bring the previous user's timer back to the tray.
  const signingOut = useRef(false);
  const [signOutsFailed, setSignOutsFailed] = useState(0);

  useEffect(() => {
    if (!isShellRuntime() || signingOut.current) return;
    tray.updateTrayState(buildTrayState({ customers, timerState, awayPending, preferences, notificationPermission })).catch(logRefusal);
  }, [tray, customers, timerState, awayPending, preferences, notificationPermission, signOutsFailed]);

  useEffect(() => {
    if (!isShellRuntime()) return;
    const clearTray = () => {
      signingOut.current = true;
      tray.updateTrayState(signedOutTrayState(preferences, notificationPermission)).catch(logRefusal);
    };
    const restoreTray = () => {
      signingOut.current = false;
      setSignOutsFailed((count) => count + 1);
    };
    window.addEventListener(AUTH_SIGNING_OUT_EVENT, clearTray);
    window.addEventListener(AUTH_SIGN_OUT_FAILED_EVENT, restoreTray);
    return () => {
      window.removeEventListener(AUTH_SIGNING_OUT_EVENT, clearTray);
      window.removeEventListener(AUTH_SIGN_OUT_FAILED_EVENT, restoreTray);
    };
  }, [tray, preferences, notificationPermission]);
}
