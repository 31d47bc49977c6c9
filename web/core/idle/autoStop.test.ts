import { describe, expect, it, vi } from "vitest";
import { DEFAULT_TIMER_PREFERENCES, type TimerPreferences, type TimerState } from "../records";
import { testRunningTimer } from "../testRecords";
import { autoStopAllowed, autoStopLabel, createAutoStopper, heartbeatGapStart, hiddenPageStop, readShellIdleSignal, type AutoStopSignal } from "./autoStop";

const at = (time: string) => Date.parse(`2025-03-01T${time}Z`);
const prefs = (fields: Partial<TimerPreferences> = {}, idleSignals: Partial<TimerPreferences["idleSignals"]> = {}): TimerPreferences => ({
  ...DEFAULT_TIMER_PREFERENCES,
  ...fields,
  idleSignals: { ...DEFAULT_TIMER_PREFERENCES.idleSignals, ...idleSignals },
});

describe("the page's heartbeat", () => {
  it.each([
    ["600,999 ms apart at 10 minutes", 600_999, DEFAULT_TIMER_PREFERENCES, null],
    ["601,000 ms apart at 10 minutes", 601_000, DEFAULT_TIMER_PREFERENCES, 0],
    ["a 3-minute sleep at 10 minutes", 180_000, DEFAULT_TIMER_PREFERENCES, null],
    ["one interval apart at negative minutes", 1000, prefs({ idleThresholdMinutes: -5 }), 0],
    ["just under one interval apart at negative minutes", 999, prefs({ idleThresholdMinutes: -5 }), null],
  ])("%s", (_, gapMs, preferences, expected) => {
    expect(heartbeatGapStart(0, gapMs, preferences, 1000)).toBe(expected);
  });
});

describe("the hidden-page check", () => {
  it.each([
    ["shown after 12 minutes", "09:12:00", at("09:10:00.000")],
    ["shown after exactly the threshold", "09:10:00", at("09:10:00.000")],
    ["shown one second early", "09:09:59", null],
  ])("%s", (_, shownAt, expected) => {
    expect(hiddenPageStop(at("09:00:00.000"), at(`${shownAt}.000`), DEFAULT_TIMER_PREFERENCES)).toBe(expected);
  });
});

describe("the shell's idle signals", () => {
  it.each<[string, unknown, ReturnType<typeof readShellIdleSignal>]>([
    ["a heartbeat gap", { type: "heartbeat-gap", occurredAt: 1_740_819_605_000 }, { signal: "heartbeat-gap", stopAtMs: 1_740_819_605_000 }],
    ["a sleep with a date text", { type: "sleep", occurredAt: "2025-03-01T09:00:05.000Z" }, { signal: "sleep", stopAtMs: at("09:00:05.000") }],
    ["a screen lock", { type: "screen-lock", occurredAt: 5 }, { signal: "screen-lock", stopAtMs: 5 }],
    ["no keyboard or mouse input", { type: "input-idle", occurredAt: 5 }, { signal: "input-idle", stopAtMs: 5 }],
    ["a wake", { type: "wake", occurredAt: 5 }, null],
    ["an unknown type", { type: "shutdown", occurredAt: 5 }, null],
    ["no detail", null, null],
    ["a text detail", "sleep", null],
    ["no instant", { type: "sleep" }, null],
    ["an instant that is not a date", { type: "sleep", occurredAt: "soon" }, null],
    ["an instant out of range", { type: "sleep", occurredAt: 1e20 }, null],
  ])("%s", (_, detail, expected) => {
    expect(readShellIdleSignal(detail)).toEqual(expected);
  });
});

describe("which signals may stop the timer", () => {
  const all: AutoStopSignal[] = ["sleep", "screen-lock", "input-idle", "heartbeat-gap", "visibility-gap"];
  it.each<[string, TimerPreferences, AutoStopSignal[]]>([
    ["the defaults", DEFAULT_TIMER_PREFERENCES, all],
    ["auto-stop off", prefs({ autoStopOnIdle: false }), []],
    ["no visibility gaps", prefs({}, { visibilityGap: false }), ["sleep", "screen-lock", "input-idle"]],
    ["no sleep", prefs({}, { sleep: false }), ["screen-lock", "input-idle", "heartbeat-gap", "visibility-gap"]],
    ["no screen lock", prefs({}, { screenLock: false }), ["sleep", "input-idle", "heartbeat-gap", "visibility-gap"]],
    ["no input idle", prefs({}, { inputIdle: false }), ["sleep", "screen-lock", "heartbeat-gap", "visibility-gap"]],
  ])("%s", (_, preferences, allowed) => {
    expect(all.filter((signal) => autoStopAllowed(preferences, signal))).toEqual(allowed);
  });
});

describe("the label stored with a stop", () => {
  it.each<[AutoStopSignal, string, string]>([
    ["sleep", "Linux x86_64", "Sleep or wake"],
    ["sleep", "MacIntel", "Mac sleep or wake"],
    ["screen-lock", "MacIntel", "Screen lock"],
    ["input-idle", "Linux x86_64", "No keyboard or mouse input"],
    ["heartbeat-gap", "Linux x86_64", "Heartbeat gap"],
    ["visibility-gap", "", "Hidden tab or suspended window"],
  ])("%s on %s", (signal, platform, label) => {
    expect(autoStopLabel(signal, platform)).toBe(label);
  });
});

describe("the auto-stop decision", () => {
  const running = testRunningTimer({ startedAt: "2025-03-01T08:00:00.000Z" });

  function stopper(state: TimerState, stop: (stoppedAt: string) => Promise<boolean> = async () => true, preferences = DEFAULT_TIMER_PREFERENCES) {
    const stopped = vi.fn();
    const stopSpy = vi.fn(stop);
    return { consider: createAutoStopper({ current: () => ({ state, preferences }), stop: stopSpy, stopped }), stop: stopSpy, stopped };
  }

  it("stops a running timer at the signal's instant and keeps the label", async () => {
    const { consider, stop, stopped } = stopper(running);
    await consider(at("09:00:05.000"), "heartbeat-gap");
    expect(stop).toHaveBeenCalledWith("2025-03-01T09:00:05.000Z", "heartbeat-gap");
    expect(stopped).toHaveBeenCalledWith({ stoppedAt: "2025-03-01T09:00:05.000Z", signal: "heartbeat-gap", label: "Heartbeat gap" });
  });

  it.each<[string, TimerState, TimerPreferences]>([
    ["paused", { ...running, kind: "paused", pausedAt: "2025-03-01T08:30:00.000Z", elapsedMs: 1_800_000 }, DEFAULT_TIMER_PREFERENCES],
    ["idle", { kind: "idle" }, DEFAULT_TIMER_PREFERENCES],
    ["running with the signal switched off", running, prefs({}, { visibilityGap: false })],
  ])("leaves a timer %s alone", async (_, state, preferences) => {
    const { consider, stop } = stopper(state, undefined, preferences);
    await consider(at("09:00:00.000"), "heartbeat-gap");
    expect(stop).not.toHaveBeenCalled();
  });

  it("makes one stop of signals that arrive together", async () => {
    let finish = (_stopped: boolean) => {};
    const { consider, stop, stopped } = stopper(running, () => new Promise<boolean>((resolve) => (finish = resolve)));
    const first = consider(at("09:00:00.000"), "heartbeat-gap");
    await consider(at("09:00:01.000"), "sleep");
    finish(true);
    await first;
    expect(stop).toHaveBeenCalledTimes(1);
    expect(stopped).toHaveBeenCalledWith(expect.objectContaining({ signal: "heartbeat-gap" }));
  });

  it("records nothing for a failed stop and considers the next signal", async () => {
    const { consider, stop, stopped } = stopper(running, async () => Promise.reject(new Error("disk full")));
    await expect(consider(at("09:00:00.000"), "sleep")).rejects.toThrow("disk full");
    await expect(consider(at("09:01:00.000"), "sleep")).rejects.toThrow("disk full");
    expect(stop).toHaveBeenCalledTimes(2);
    expect(stopped).not.toHaveBeenCalled();
  });
});
