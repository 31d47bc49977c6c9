// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { NotificationPermissionValue } from "../core/bridge/commands";
import type { NotificationDiagnostics } from "../core/bridge/notifications";
import { DEFAULT_TIMER_PREFERENCES, type TimerPreferences } from "../core/records";
import { TimerSettingsPanel, type TimerSettingsPanelProps } from "./TimerSettingsPanel";

const diagnostics: NotificationDiagnostics = {
  platform: "macos",
  bundleIdentifier: "com.brakwell.timetracker",
  soundPath: "/System/Library/Sounds/Blow.aiff",
  lastAttemptAtMs: 1,
  lastSuccessAtMs: 2,
  lastSoundAtMs: 2,
  lastError: null,
  lastSource: "test-sound",
};

function renderPanel(fields: Partial<TimerSettingsPanelProps> = {}) {
  const props: TimerSettingsPanelProps = {
    preferences: DEFAULT_TIMER_PREFERENCES,
    expanded: true,
    onToggle: vi.fn(),
    notificationPermission: "granted",
    lastAutoStop: null,
    onChange: vi.fn(),
    onEnableNotifications: vi.fn(async () => "granted" as const),
    onSendTestNotification: vi.fn(async () => true),
    onTestNotificationSound: vi.fn(async () => diagnostics),
    onReadNotificationDiagnostics: vi.fn(async () => diagnostics),
    ...fields,
  };
  const view = render(<TimerSettingsPanel {...props} />);
  return { ...view, props };
}

// Newer than the preferences the panel shows: saved meanwhile by another page, or by a change not yet shown.
const stored: TimerPreferences = { ...DEFAULT_TIMER_PREFERENCES, idleThresholdMinutes: 42, shortcutShowWindow: "Super+W" };

/** What each change the panel asked for makes of the newest stored preferences. */
const changesOf = (onChange: TimerSettingsPanelProps["onChange"], newest = stored) =>
  vi.mocked(onChange).mock.calls.map(([change]) => change(newest));

const checkbox = (name: string) => screen.getByRole<HTMLInputElement>("checkbox", { name });
const field = (name: string) => screen.getByRole<HTMLInputElement>("spinbutton", { name });
const press = (name: string) => act(async () => void fireEvent.click(screen.getByRole("button", { name })));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the header", () => {
  it("announces whether it is expanded and toggles", () => {
    const { props, rerender } = renderPanel({ expanded: false });
    const header = screen.getByRole("button", { name: /Timer settings.*Idle stop and reminders/ });
    expect(header.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByRole("checkbox")).toBeNull();
    fireEvent.click(header);
    expect(props.onToggle).toHaveBeenCalled();
    rerender(<TimerSettingsPanel {...props} expanded />);
    expect(header.getAttribute("aria-expanded")).toBe("true");
  });
});

describe("each control changes only its own preference, of the newest stored ones", () => {
  const withSignals = (fields: Partial<TimerPreferences["idleSignals"]>) => ({ ...stored, idleSignals: { ...stored.idleSignals, ...fields } });

  it.each<[string, TimerPreferences]>([
    ["Auto-stop running timers after inactivity", { ...stored, autoStopOnIdle: false }],
    ["Sleep or wake gaps", withSignals({ sleep: false })],
    ["Screen lock signals", withSignals({ screenLock: false })],
    ["Idle from keyboard and mouse", withSignals({ inputIdle: false })],
    ["Hidden tab or heartbeat gaps", withSignals({ visibilityGap: false })],
    ["Remind me when no timer is running", { ...stored, idleReminderEnabled: false }],
  ])("%s", (name, expected) => {
    const { props } = renderPanel();
    fireEvent.click(checkbox(name));
    expect(changesOf(props.onChange)).toEqual([expected]);
  });

  it("a signal keeps the other signals as stored", () => {
    const { props } = renderPanel();
    fireEvent.click(checkbox("Screen lock signals"));
    const sleepOff = { ...stored, idleSignals: { ...stored.idleSignals, sleep: false } };
    expect(changesOf(props.onChange, sleepOff)).toEqual([{ ...sleepOff, idleSignals: { ...sleepOff.idleSignals, screenLock: false } }]);
  });

  it.each([
    ["Idle threshold minutes", "idleThresholdMinutes"],
    ["Reminder after minutes", "idleReminderAfterMinutes"],
    ["Repeat every minutes", "idleReminderRepeatMinutes"],
  ])("%s takes whole minutes only", (name, key) => {
    const { props } = renderPanel();
    for (const refused of ["0", "2.5", "", "-1"]) fireEvent.change(field(name), { target: { value: refused } });
    expect(props.onChange).not.toHaveBeenCalled();
    // What was typed stays while editing, and the kept value comes back on leaving.
    expect(field(name).value).toBe("-1");
    fireEvent.blur(field(name));
    expect(field(name).value).toBe(String(DEFAULT_TIMER_PREFERENCES[key as keyof TimerPreferences]));

    fireEvent.change(field(name), { target: { value: "25" } });
    expect(changesOf(props.onChange)).toEqual([{ ...stored, [key]: 25 }]);
  });
});

describe("system notifications", () => {
  it("ticking asks for the permission and unticking switches the preference off", () => {
    const { props, rerender } = renderPanel();
    fireEvent.click(checkbox("Send system notifications for idle reminders"));
    expect(props.onEnableNotifications).toHaveBeenCalled();
    expect(props.onChange).not.toHaveBeenCalled();

    const on = { ...DEFAULT_TIMER_PREFERENCES, idleReminderSystemNotifications: true };
    rerender(<TimerSettingsPanel {...props} preferences={on} />);
    expect(checkbox("Send system notifications for idle reminders").checked).toBe(true);
    fireEvent.click(checkbox("Send system notifications for idle reminders"));
    expect(changesOf(props.onChange)).toEqual([{ ...stored, idleReminderSystemNotifications: false }]);
  });

  const on = { ...DEFAULT_TIMER_PREFERENCES, idleReminderSystemNotifications: true };
  it.each<[NotificationPermissionValue, { checked: boolean; disabled: boolean; buttons: string[]; line: string | null }]>([
    ["granted", { checked: true, disabled: false, buttons: ["Send test notification", "Test sound", "Run diagnostics"], line: "System notifications are enabled." }],
    ["default", { checked: false, disabled: false, buttons: ["Enable notifications", "Send test notification", "Test sound", "Run diagnostics"], line: null }],
    ["denied", { checked: false, disabled: true, buttons: [], line: "Notifications are blocked in system or browser settings." }],
    ["unsupported", { checked: false, disabled: true, buttons: [], line: "System notifications are not available in this environment." }],
  ])("with the permission %s", (permission, expected) => {
    renderPanel({ preferences: on, notificationPermission: permission });
    const box = checkbox("Send system notifications for idle reminders");
    expect({ checked: box.checked, disabled: box.disabled }).toEqual({ checked: expected.checked, disabled: expected.disabled });
    const buttons = screen.getAllByRole("button").map((button) => button.textContent);
    expect(buttons.slice(1)).toEqual(expected.buttons);
    for (const line of ["System notifications are enabled.", "Notifications are blocked in system or browser settings.", "System notifications are not available in this environment."]) {
      expect(screen.queryByText(line) !== null).toBe(line === expected.line);
    }
  });
});

describe("tests and diagnostics", () => {
  const lines = () => [...document.querySelectorAll("dt")].map((term) => `${term.textContent} ${term.nextElementSibling?.textContent}`);

  it("reports a sent test notification and shows the diagnostics read after it", async () => {
    const { props } = renderPanel();
    await press("Send test notification");
    expect(screen.getByText("Test notification sent. Check the desktop's notification list if no banner appears.")).toBeTruthy();
    expect(props.onReadNotificationDiagnostics).toHaveBeenCalled();
    expect(lines()).toEqual([
      "Platform: macos",
      "Bundle: com.brakwell.timetracker",
      "Sound: /System/Library/Sounds/Blow.aiff",
      "Last source: test-sound",
      "Last result: success",
    ]);
  });

  it("reports a failed test notification in red", async () => {
    renderPanel({ onSendTestNotification: vi.fn(async () => false), onReadNotificationDiagnostics: vi.fn(async () => null) });
    await press("Send test notification");
    expect(screen.getByText("Could not send a test notification. Check Notifications in the desktop's settings.").className).toMatch(/b42318/);
    expect(lines()).toEqual([]);
  });

  it("names the Mac's notification settings on a Mac", async () => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue("MacIntel");
    renderPanel({ onSendTestNotification: vi.fn(async () => false), onReadNotificationDiagnostics: vi.fn(async () => null) });
    await press("Send test notification");
    expect(screen.getByText("Could not send a test notification. Check macOS notification settings.")).toBeTruthy();
  });

  it.each<[string, NotificationDiagnostics | null, string]>([
    ["diagnostics without an error", diagnostics, "Test sound played."],
    ["diagnostics with an error", { ...diagnostics, lastError: "afplay: not found" }, "Could not play the test sound."],
    ["no diagnostics (outside the shell)", null, "Could not play the test sound."],
  ])("the sound test with %s", async (_, answer, outcome) => {
    renderPanel({ onTestNotificationSound: vi.fn(async () => answer) });
    await press("Test sound");
    expect(screen.getByText(outcome)).toBeTruthy();
    if (answer?.lastError) expect(lines()).toContain("Last result: afplay: not found");
  });

  it("runs diagnostics, showing nothing when none come back", async () => {
    const read = vi.fn<() => Promise<NotificationDiagnostics | null>>(async () => null);
    renderPanel({ onReadNotificationDiagnostics: read });
    await press("Run diagnostics");
    expect(lines()).toEqual([]);
    read.mockResolvedValue({ ...diagnostics, bundleIdentifier: "", soundPath: null, lastSource: null, lastSuccessAtMs: null });
    await press("Run diagnostics");
    expect(lines()).toEqual(["Platform: macos", "Bundle: unknown", "Sound: native default", "Last source: none", "Last result: none"]);
  });

  it.each<[TimerSettingsPanelProps["inputIdleSupport"], boolean]>([
    ["unavailable", true],
    ["available", false],
    ["unknown", false],
    [undefined, false],
  ])("with input idle %s, says whether the desktop cannot tell it", (inputIdleSupport, says) => {
    renderPanel({ inputIdleSupport });
    expect(screen.queryByText("Idle detection from input is not available on this desktop") !== null).toBe(says);
  });

  it("shows the last auto-stop at the top", () => {
    renderPanel({ lastAutoStop: { stoppedAt: "not a date", signal: "sleep", label: "Mac sleep or wake" } });
    expect(screen.getByText("Mac sleep or wake at not a date")).toBeTruthy();
  });
});

describe("global shortcuts", () => {
  const status = {
    available: true,
    method: "desktop portal",
    reason: "",
    toggleTimer: { bound: "Ctrl+Alt+Y", error: "" },
    showWindow: { bound: "", error: "Not confirmed on the desktop" },
  };
  const asked = { ...DEFAULT_TIMER_PREFERENCES, shortcutToggleTimer: "Ctrl+Alt+T", shortcutShowWindow: "Super+W" };
  const keyField = (name: string) => screen.getByRole<HTMLInputElement>("textbox", { name });

  it("records the pressed keys and refuses a bare key", () => {
    const { props } = renderPanel({ shortcuts: { kind: "bound", status: { ...status, toggleTimer: { bound: "", error: "" }, showWindow: { bound: "", error: "" } } } });
    const toggle = keyField("Start or stop the timer");
    expect(toggle.value).toBe("");
    fireEvent.keyDown(toggle, { code: "ControlLeft", ctrlKey: true });
    fireEvent.keyDown(toggle, { code: "KeyT", ctrlKey: true, altKey: true });
    fireEvent.keyDown(toggle, { code: "KeyQ" });
    expect(screen.getByText("A shortcut needs Ctrl, Alt or Super")).toBeTruthy();
    fireEvent.keyDown(keyField("Show the window"), { code: "F9", metaKey: true });
    expect(changesOf(props.onChange)).toEqual([
      { ...stored, shortcutToggleTimer: "Ctrl+Alt+T" },
      { ...stored, shortcutShowWindow: "Super+F9" },
    ]);
  });

  it("shows the keys asked for and what the desktop bound or refused", () => {
    const { props } = renderPanel({ preferences: asked, shortcuts: { kind: "bound", status } });
    expect(keyField("Start or stop the timer").value).toBe("Ctrl+Alt+T");
    expect(screen.getByText("Bound to Ctrl+Alt+Y")).toBeTruthy();
    expect(screen.getByText("Not confirmed on the desktop")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear Show the window" }));
    expect(changesOf(props.onChange)).toEqual([{ ...stored, shortcutShowWindow: "" }]);
  });

  it.each<[string, TimerSettingsPanelProps["shortcuts"], string | null]>([
    ["outside the shell", { kind: "browser" }, null],
    ["while the desktop confirms", { kind: "binding" }, "Waiting for the desktop to confirm the shortcuts..."],
    ["on a desktop without them", { kind: "bound", status: { ...status, available: false, reason: "the desktop portal offers no global shortcuts" } }, "Global shortcuts are not available on this desktop"],
  ])("%s", (_name, shortcuts, line) => {
    renderPanel({ preferences: asked, shortcuts });
    expect(screen.queryByText("Global shortcuts") !== null).toBe(shortcuts?.kind !== "browser");
    if (line) expect(screen.getByText(line)).toBeTruthy();
    expect(screen.queryByRole("textbox", { name: "Start or stop the timer" }) !== null).toBe(shortcuts?.kind === "binding");
  });
});
