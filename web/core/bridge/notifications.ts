// Notification permission, delivery, the sound test and diagnostics: the shell's commands inside
// the desktop shell, the browser's Notification API outside it.
import { invokeShellCommand, type NotificationPermissionValue } from "./commands";
import { getShellInvoke } from "./shellRuntime";

export const TEST_NOTIFICATION_BODY = "Test notification from Zentimo.";
const NOTIFICATION_TITLE = "Zentimo";
// A newer reminder replaces the one still on screen.
const REMINDER_TAG = "brakwell-idle-reminder";

/** The shell's delivery record as the page keeps it. */
export interface NotificationDiagnostics {
  platform: string;
  bundleIdentifier: string;
  soundPath: string | null;
  lastAttemptAtMs: number | null;
  lastSuccessAtMs: number | null;
  lastSoundAtMs: number | null;
  lastError: string | null;
  lastSource: string | null;
}

// Texts from the shell are shown on the page; keep them to a readable length.
const MAX_TEXT = 500;
const text = (value: unknown) => (typeof value === "string" ? value.slice(0, MAX_TEXT) : null);
const instant = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** Takes the fields of the right type; an answer that is not an object gives none. */
export function normaliseDiagnostics(answer: unknown): NotificationDiagnostics | null {
  if (typeof answer !== "object" || answer === null || Array.isArray(answer)) return null;
  const fields = answer as Record<string, unknown>;
  return {
    platform: text(fields.platform) ?? "unknown",
    bundleIdentifier: text(fields.bundleIdentifier) ?? "",
    soundPath: text(fields.soundPath),
    lastAttemptAtMs: instant(fields.lastAttemptAtMs),
    lastSuccessAtMs: instant(fields.lastSuccessAtMs),
    lastSoundAtMs: instant(fields.lastSoundAtMs),
    lastError: text(fields.lastError),
    lastSource: text(fields.lastSource),
  };
}

function shellPermission(answer: unknown): NotificationPermissionValue {
  return answer === "granted" || answer === "denied" ? answer : "default";
}

function browserNotification(): typeof Notification | undefined {
  return typeof Notification === "undefined" ? undefined : Notification;
}

/** Asks the shell, or the browser when the shell fails or is absent. */
async function permissionFrom(
  command: "notification_permission" | "request_notification_permission",
  browser: (api: typeof Notification) => Promise<NotificationPermission> | NotificationPermission,
): Promise<NotificationPermissionValue> {
  const invoke = getShellInvoke();
  if (invoke) {
    try {
      return shellPermission(await invokeShellCommand(invoke, command));
    } catch (error) {
      console.error(`[notifications] failed to ${command === "notification_permission" ? "read" : "request"} notification permission:`, error);
    }
  }
  const api = browserNotification();
  return api ? browser(api) : "unsupported";
}

export function readNotificationPermission(): Promise<NotificationPermissionValue> {
  return permissionFrom("notification_permission", (api) => api.permission);
}

export function requestNotificationPermission(): Promise<NotificationPermissionValue> {
  return permissionFrom("request_notification_permission", (api) => api.requestPermission());
}

/** True when the notification went out. */
export async function sendReminderNotification(body: string): Promise<boolean> {
  const invoke = getShellInvoke();
  if (invoke) {
    try {
      await invokeShellCommand(invoke, "send_idle_reminder_notification", { body });
      return true;
    } catch (error) {
      console.error("[notifications] failed to send shell notification:", error);
      return false;
    }
  }
  const api = browserNotification();
  if (api?.permission !== "granted") return false;
  try {
    new api(NOTIFICATION_TITLE, { body, tag: REMINDER_TAG });
    return true;
  } catch (error) {
    console.error("[notifications] failed to send browser notification:", error);
    return false;
  }
}

/** The shell's answer to a diagnostics command, or none outside the shell or on failure. */
async function diagnosticsFrom(command: "test_idle_reminder_sound" | "notification_diagnostics", what: string) {
  const invoke = getShellInvoke();
  if (!invoke) return null;
  try {
    return normaliseDiagnostics(await invokeShellCommand(invoke, command));
  } catch (error) {
    console.error(`[notifications] failed to ${what}:`, error);
    return null;
  }
}

export function testNotificationSound(): Promise<NotificationDiagnostics | null> {
  return diagnosticsFrom("test_idle_reminder_sound", "play the test sound");
}

export function readNotificationDiagnostics(): Promise<NotificationDiagnostics | null> {
  return diagnosticsFrom("notification_diagnostics", "read notification diagnostics");
}

/** The diagnostics as the settings panel lists them: a label and a value per line. */
export function diagnosticsLines(diagnostics: NotificationDiagnostics): [label: string, value: string][] {
  const { platform, bundleIdentifier, soundPath, lastSource, lastError, lastSuccessAtMs } = diagnostics;
  return [
    ["Platform:", platform],
    ["Bundle:", bundleIdentifier || "unknown"],
    ["Sound:", soundPath ?? "native default"],
    ["Last source:", lastSource ?? "none"],
    ["Last result:", lastError ?? (lastSuccessAtMs !== null ? "success" : "none")],
  ];
}
