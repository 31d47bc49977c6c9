import type { TimerState } from "../records";
import type { ShellInvoke } from "./shellRuntime";

/** The page's notification permission; "unsupported" also until it has been read. */
export type NotificationPermissionValue = "granted" | "denied" | "default" | "unsupported";

/** A customer the tray offers for switching. */
export interface TrayCustomer {
  id: string;
  name: string;
  isPinned: boolean;
}

/** The reminder settings and the page's permission, for the shell's own idle reminder. */
export interface NativeReminderState {
  enabled: boolean;
  systemNotifications: boolean;
  notificationPermission: NotificationPermissionValue;
  afterMinutes: number;
  repeatMinutes: number;
}

/** The snapshot of the timer that the tray shows and ticks; times in epoch milliseconds. */
export interface TrayState {
  timerKind: TimerState["kind"];
  customers: TrayCustomer[];
  activeCustomerId: string | null;
  reminder: NativeReminderState;
  /** The effective start of a running or paused timer. */
  startedAtMs: number | null;
  /** A paused timer's worked time; 0 otherwise. */
  accumulatedMs: number;
  /** The idle threshold: an input idle this long, or a screen lock, counts as away. */
  idleThresholdMinutes: number;
  /** Whether the page acts on untouched keyboard and pointer, so the shell watches them. */
  inputIdle: boolean;
  /** A timer stopped while the user was away waits for the user's choice: the tray offers it too. */
  awayPending: boolean;
}

/** Whether the desktop tells the shell how long input has been idle; "unknown" while it is asked. */
export type InputIdleSupport = "available" | "unavailable" | "unknown";

/** The shell's answer to the diagnostics and sound-test commands. */
export interface NotificationDiagnosticsPayload {
  platform: string;
  bundleIdentifier: string;
  soundPath: string;
  lastAttemptAtMs: number | null;
  lastSuccessAtMs: number | null;
  lastSoundAtMs: number | null;
  lastError: string | null;
  lastSource: string | null;
}

/** One global shortcut as the desktop took it: the key it bound in its own words, or why not. */
export interface GlobalShortcutState {
  bound: string;
  error: string;
}

/** The shell's answer to `set_global_shortcuts`. */
export interface GlobalShortcutsStatus {
  /** False when the desktop offers no global shortcuts; `reason` says why. */
  available: boolean;
  method: string;
  reason: string;
  toggleTimer: GlobalShortcutState;
  showWindow: GlobalShortcutState;
}

type NoArgs = Record<string, never>;

/** Each shell command with its argument record and its answer. */
export interface ShellCommands {
  set_tray_state: { args: { state: TrayState }; answer: null };
  open_dashboard: { args: NoArgs; answer: null };
  open_compact_timer: { args: NoArgs; answer: null };
  notification_permission: { args: NoArgs; answer: string };
  request_notification_permission: { args: NoArgs; answer: string };
  send_idle_reminder_notification: { args: { body: string }; answer: null };
  notification_diagnostics: { args: NoArgs; answer: NotificationDiagnosticsPayload };
  test_idle_reminder_sound: { args: NoArgs; answer: NotificationDiagnosticsPayload };
  input_idle_support: { args: NoArgs; answer: InputIdleSupport };
  /** The keys as the settings hold them, empty when off. */
  set_global_shortcuts: { args: { toggleTimer: string; showWindow: string }; answer: GlobalShortcutsStatus };
}

export type ShellCommand = keyof ShellCommands;

// The wire form spelled out as data, so a test can hold it against the shell's command table.
// Each map must name every key of its type and nothing else, or the page does not compile.
type KeyMap<T> = { readonly [K in keyof Required<T>]: true };

export const SHELL_COMMAND_ARGUMENTS: { readonly [C in ShellCommand]: KeyMap<ShellCommands[C]["args"]> } = {
  set_tray_state: { state: true },
  open_dashboard: {},
  open_compact_timer: {},
  notification_permission: {},
  request_notification_permission: {},
  send_idle_reminder_notification: { body: true },
  notification_diagnostics: {},
  test_idle_reminder_sound: {},
  input_idle_support: {},
  set_global_shortcuts: { toggleTimer: true, showWindow: true },
};

export const WIRE_RECORD_KEYS = {
  TrayState: {
    timerKind: true,
    customers: true,
    activeCustomerId: true,
    reminder: true,
    startedAtMs: true,
    accumulatedMs: true,
    idleThresholdMinutes: true,
    inputIdle: true,
    awayPending: true,
  } satisfies KeyMap<TrayState>,
  TrayCustomer: { id: true, name: true, isPinned: true } satisfies KeyMap<TrayCustomer>,
  NativeReminderState: {
    enabled: true,
    systemNotifications: true,
    notificationPermission: true,
    afterMinutes: true,
    repeatMinutes: true,
  } satisfies KeyMap<NativeReminderState>,
};

/** Sends a command with its typed argument record; resolves with the shell's unchecked answer. */
export function invokeShellCommand<C extends ShellCommand>(
  invoke: ShellInvoke,
  command: C,
  ...args: ShellCommands[C]["args"] extends NoArgs ? [] : [ShellCommands[C]["args"]]
): Promise<unknown> {
  return invoke(command, args[0] ?? {});
}

/** A tray menu click, the detail of a "bw-tray-action" event. */
export type TrayAction =
  | { type: "pause" | "resume" | "stop" | "logout" }
  /** The global shortcut: stop a running timer, resume a paused one, or start the last customer. */
  | { type: "toggle-timer" }
  | { type: "discard-away-time" | "keep-away-time" | "discard-and-continue" }
  | { type: "select-customer"; customerId: string };

export const TRAY_ACTION_TYPES: KeyMap<Record<TrayAction["type"], true>> = {
  pause: true,
  resume: true,
  stop: true,
  logout: true,
  "toggle-timer": true,
  "discard-away-time": true,
  "keep-away-time": true,
  "discard-and-continue": true,
  "select-customer": true,
};

/** An idle signal from the shell, the detail of a "bw-system-idle-signal" event. */
export interface SystemIdleSignal {
  type: string;
  /** Epoch milliseconds of the last moment the computer was known to be in use. */
  occurredAt: number;
}
