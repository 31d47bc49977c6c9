/** The page-wide notices: plain window events (the shell's two carry a detail). */
export const SYNC_QUEUE_CHANGED_EVENT = "bw-sync-queue-changed";
export const SYNC_COMPLETE_EVENT = "bw-sync-complete";
export const TIMER_PREFERENCES_CHANGED_EVENT = "bw-timer-preferences-changed";
/** Another device's newer timer ended the period this page was timing; that period was saved. */
export const TIMER_CONTINUED_ELSEWHERE_EVENT = "bw-timer-continued-elsewhere";
export const AUTH_SIGNING_OUT_EVENT = "bw-auth-signing-out";
/** The sign-out announced by the event above did not happen: the page goes on as before. */
export const AUTH_SIGN_OUT_FAILED_EVENT = "bw-auth-sign-out-failed";
export const TRAY_ACTION_EVENT = "bw-tray-action";
export const SYSTEM_IDLE_SIGNAL_EVENT = "bw-system-idle-signal";
