// The page-wide notices: plain window events, except the shell's two, which carry a detail.
// Each says who sends it and who listens, so a new listener knows what it may rely on.

/**
 * The sync queue may hold new entries.
 * Sent by: the local store when a write queues operations; the sync controller when a run was
 * asked for while another ran.
 * Heard by: the sync controller (runs in full); the desktop panel (reads its customers again).
 */
export const SYNC_QUEUE_CHANGED_EVENT = "bw-sync-queue-changed";

/**
 * A synchronisation stored what the cloud holds (a poll that found the timer row unchanged sends nothing).
 * Sent by: the sync controller.
 * Heard by: the timer controller hook (adopts the stored timer unless an own change is queued); the
 * dashboard's records (reloads its lists).
 */
export const SYNC_COMPLETE_EVENT = "bw-sync-complete";

/**
 * The device's timer preferences were saved.
 * Sent by: the local store.
 * Heard by: the timer preferences hook (reads them again, so every part of this page follows).
 */
export const TIMER_PREFERENCES_CHANGED_EVENT = "bw-timer-preferences-changed";

/**
 * Another device's newer timer ended the period this page was timing; that period was saved.
 * Sent by: the sync controller, when a pulled timer row closes the running period here.
 * Heard by: the timer-continued notice of both screens.
 */
export const TIMER_CONTINUED_ELSEWHERE_EVENT = "bw-timer-continued-elsewhere";

/**
 * The user is signing out (or the session ended): the page is on its way to the sign-in page.
 * Sent by: the sign-out; the auth gate, when the session ends without one.
 * Heard by: the sync controller (stops); the tray sync hook (clears the tray); the session-ended
 * watch (takes what follows as this page's own sign-out).
 */
export const AUTH_SIGNING_OUT_EVENT = "bw-auth-signing-out";

/**
 * The sign-out announced by the event above did not happen: the page goes on as before.
 * Sent by: the sign-out.
 * Heard by: the same three, which undo what they did.
 */
export const AUTH_SIGN_OUT_FAILED_EVENT = "bw-auth-sign-out-failed";

/**
 * A tray menu click, or a global shortcut pressed, with the action as its detail.
 * Sent by: the shell, into the page its main window shows.
 * Heard by: the desktop bridge's `onTrayAction`, for the tray command listener.
 */
export const TRAY_ACTION_EVENT = "bw-tray-action";

/**
 * The user was away (sleep, screen lock, input idle, a ticker gap), with the signal as its detail.
 * Sent by: the shell, into the page its main window shows.
 * Heard by: `onSystemIdleSignal`, for the idle policy's auto-stop.
 */
export const SYSTEM_IDLE_SIGNAL_EVENT = "bw-system-idle-signal";
