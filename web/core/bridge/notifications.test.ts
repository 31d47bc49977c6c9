import { afterEach, describe, expect, it, vi } from "vitest";
import {
  diagnosticsLines,
  normaliseDiagnostics,
  readNotificationDiagnostics,
  readNotificationPermission,
  requestNotificationPermission,
  sendReminderNotification,
  testNotificationSound,
} from "./notifications";

/** Puts a shell bridge on the page whose invoke answers each command with the given function. */
function inShell(answer: (command: string, args: unknown) => Promise<unknown>) {
  const invoke = vi.fn(answer);
  vi.stubGlobal("window", { __SHELL__: { core: { invoke } } });
  return invoke;
}

/** A browser Notification API with the given permission and the answer to a request. */
function browserNotifications(permission: NotificationPermission, requested: NotificationPermission = permission) {
  const shown: unknown[][] = [];
  const api = vi.fn(function (this: unknown, ...args: unknown[]) {
    shown.push(args);
  });
  vi.stubGlobal("Notification", Object.assign(api, { permission, requestPermission: vi.fn(async () => requested) }));
  return shown;
}

const quietErrors = () => vi.spyOn(console, "error").mockImplementation(() => {});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the notification permission", () => {
  it.each([
    ["granted", "granted"],
    ["denied", "denied"],
    ["default", "default"],
    ["prompt", "default"],
    [null, "default"],
  ])("inside the shell the answer %j reads as %s", async (answer, expected) => {
    const invoke = inShell(async () => answer);
    expect(await readNotificationPermission()).toBe(expected);
    expect(await requestNotificationPermission()).toBe(expected);
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(["notification_permission", "request_notification_permission"]);
  });

  it("falls back to the browser when the shell fails, and logs it", async () => {
    inShell(async () => Promise.reject("poisoned lock: another task failed inside"));
    browserNotifications("default", "denied");
    const error = quietErrors();
    expect(await readNotificationPermission()).toBe("default");
    expect(await requestNotificationPermission()).toBe("denied");
    expect(error.mock.calls.map(([message]) => message)).toEqual([
      "[notifications] failed to read notification permission:",
      "[notifications] failed to request notification permission:",
    ]);
  });

  it("is unsupported in a browser without the Notification API", async () => {
    vi.stubGlobal("Notification", undefined);
    expect(await readNotificationPermission()).toBe("unsupported");
    expect(await requestNotificationPermission()).toBe("unsupported");
  });
});

describe("sending a notification", () => {
  it("goes through the shell's command inside the shell", async () => {
    const invoke = inShell(async () => null);
    expect(await sendReminderNotification("Hello")).toBe(true);
    expect(invoke).toHaveBeenCalledWith("send_idle_reminder_notification", { body: "Hello" });
  });

  it("reports a refused shell notification without the browser's help", async () => {
    inShell(async () => Promise.reject("org.freedesktop.Notifications was not provided"));
    const shown = browserNotifications("granted");
    const error = quietErrors();
    expect(await sendReminderNotification("Hello")).toBe(false);
    expect(shown).toEqual([]);
    expect(error).toHaveBeenCalledWith("[notifications] failed to send shell notification:", "org.freedesktop.Notifications was not provided");
  });

  it("shows a tagged web notification when the browser allows it", async () => {
    const shown = browserNotifications("granted");
    expect(await sendReminderNotification("Hello")).toBe(true);
    expect(shown).toEqual([["Zentimo", { body: "Hello", tag: "brakwell-idle-reminder" }]]);
  });

  it.each(["default", "denied"] as const)("sends nothing while the browser's permission is %s", async (permission) => {
    const shown = browserNotifications(permission);
    expect(await sendReminderNotification("Hello")).toBe(false);
    expect(shown).toEqual([]);
  });

  it("reports a web notification the browser refuses to create", async () => {
    vi.stubGlobal("Notification", Object.assign(vi.fn(function () {
      throw new TypeError("Illegal constructor");
    }), { permission: "granted" }));
    const error = quietErrors();
    expect(await sendReminderNotification("Hello")).toBe(false);
    expect(error).toHaveBeenCalledWith("[notifications] failed to send browser notification:", expect.any(TypeError));
  });
});

describe("the sound test and diagnostics", () => {
  const payload = {
    platform: "macos",
    bundleIdentifier: "com.brakwell.timetracker",
    soundPath: "/System/Library/Sounds/Blow.aiff",
    lastAttemptAtMs: 1,
    lastSuccessAtMs: 2,
    lastSoundAtMs: 3,
    lastError: null,
    lastSource: "test-sound",
  };

  it("answer the shell's diagnostics inside the shell", async () => {
    const invoke = inShell(async () => payload);
    expect(await testNotificationSound()).toEqual(payload);
    expect(await readNotificationDiagnostics()).toEqual(payload);
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(["test_idle_reminder_sound", "notification_diagnostics"]);
  });

  it("answer nothing outside the shell or when the shell fails", async () => {
    expect(await testNotificationSound()).toBeNull();
    expect(await readNotificationDiagnostics()).toBeNull();
    inShell(async () => Promise.reject("afplay: not found"));
    const error = quietErrors();
    expect(await testNotificationSound()).toBeNull();
    expect(error).toHaveBeenCalledWith("[notifications] failed to play the test sound:", "afplay: not found");
  });

  it.each<[string, unknown, unknown]>([
    ["a full answer", payload, payload],
    [
      "fields of the wrong type",
      { platform: 1, bundleIdentifier: null, soundPath: 2, lastAttemptAtMs: "1", lastSuccessAtMs: Number.NaN, lastSoundAtMs: {}, lastError: 5, lastSource: true },
      { platform: "unknown", bundleIdentifier: "", soundPath: null, lastAttemptAtMs: null, lastSuccessAtMs: null, lastSoundAtMs: null, lastError: null, lastSource: null },
    ],
    ["an empty object", {}, { platform: "unknown", bundleIdentifier: "", soundPath: null, lastAttemptAtMs: null, lastSuccessAtMs: null, lastSoundAtMs: null, lastError: null, lastSource: null }],
    ["a text", "macos", null],
    ["an array", [payload], null],
    ["null", null, null],
  ])("normalise %s", (_, answer, expected) => {
    expect(normaliseDiagnostics(answer)).toEqual(expected);
  });
});

describe("the diagnostics lines", () => {
  const empty = normaliseDiagnostics({})!;
  it.each<[string, Partial<ReturnType<typeof normaliseDiagnostics>>, string[]]>([
    ["nothing known", {}, ["unknown", "unknown", "native default", "none", "none"]],
    [
      "a success",
      { platform: "macos", bundleIdentifier: "com.brakwell.timetracker", soundPath: "/System/Library/Sounds/Blow.aiff", lastSource: "test-sound", lastSuccessAtMs: 2 },
      ["macos", "com.brakwell.timetracker", "/System/Library/Sounds/Blow.aiff", "test-sound", "success"],
    ],
    ["an error after a success", { lastSuccessAtMs: 2, lastError: "afplay: not found", lastSource: "test-sound" }, ["unknown", "unknown", "native default", "test-sound", "afplay: not found"]],
  ])("%s", (_, fields, values) => {
    const lines = diagnosticsLines({ ...empty, ...fields });
    expect(lines.map(([label]) => label)).toEqual(["Platform:", "Bundle:", "Sound:", "Last source:", "Last result:"]);
    expect(lines.map(([, value]) => value)).toEqual(values);
  });
});
