// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_TIMER_PREFERENCES, IDLE_TIMER_STATE, type TimerPreferences, type TimerState } from "../core/records";
import { testRunningTimer } from "../core/testRecords";
import { useIdleTimerPolicy, type IdleTimerPolicyOptions } from "./useIdleTimerPolicy";

const START = Date.parse("2025-03-01T09:00:00.000Z");
const MINUTE = 60_000;
const running = testRunningTimer({ startedAt: "2025-03-01T08:00:00.000Z" });

/** Renders the policy with controlled preferences; the timer state is a prop the test changes. */
function renderPolicy(state: TimerState, options: Partial<IdleTimerPolicyOptions> = {}) {
  const onAutoStop = vi.fn(async () => true);
  const onReminderStart = vi.fn();
  const view = renderHook(
    ({ state, preferences = options.preferences ?? DEFAULT_TIMER_PREFERENCES }: { state: TimerState; preferences?: TimerPreferences }) =>
      useIdleTimerPolicy({ onAutoStop, onReminderStart, ...options, state, preferences }),
    { initialProps: { state } as { state: TimerState; preferences?: TimerPreferences } },
  );
  return { ...view, onAutoStop, onReminderStart };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function browserNotifications(permission: NotificationPermission) {
  const shown: unknown[] = [];
  vi.stubGlobal(
    "Notification",
    Object.assign(
      vi.fn(function (_title: string, options: unknown) {
        shown.push(options);
      }),
      { permission, requestPermission: vi.fn(async () => permission) },
    ),
  );
  return shown;
}

beforeEach(() => {
  vi.useFakeTimers({ now: START });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the reminder cycle", () => {
  it("shows after the delay, comes back after the repeat interval and hides when a timer runs", async () => {
    const { result, rerender } = renderPolicy(IDLE_TIMER_STATE);
    await advance(10 * MINUTE - 1);
    expect(result.current.reminder.visible).toBe(false);
    await advance(1);
    expect(result.current.reminder.visible).toBe(true);
    expect(result.current.reminder.message).toBe("No timer is running. Start one if you are working.");

    act(() => result.current.reminder.onDismiss());
    expect(result.current.reminder.visible).toBe(false);
    await advance(30 * MINUTE - 1);
    expect(result.current.reminder.visible).toBe(false);
    await advance(1);
    expect(result.current.reminder.visible).toBe(true);

    rerender({ state: running });
    expect(result.current.reminder.visible).toBe(false);
    await advance(60 * MINUTE);
    expect(result.current.reminder.visible).toBe(false);

    // A new idle period starts with the first delay again.
    rerender({ state: IDLE_TIMER_STATE });
    await advance(10 * MINUTE);
    expect(result.current.reminder.visible).toBe(true);
  });

  it("starts from the banner: hides it, waits the repeat interval and calls the page", async () => {
    const { result, onReminderStart } = renderPolicy(IDLE_TIMER_STATE);
    await advance(10 * MINUTE);
    act(() => result.current.reminder.onStart());
    expect(onReminderStart).toHaveBeenCalledTimes(1);
    expect(result.current.reminder.visible).toBe(false);
    await advance(30 * MINUTE);
    expect(result.current.reminder.visible).toBe(true);
  });

  it("restarts the wait when the delay changes, while a new repeat only affects the next dismissal", async () => {
    const { result, rerender } = renderPolicy(IDLE_TIMER_STATE);
    await advance(8 * MINUTE);
    rerender({ state: IDLE_TIMER_STATE, preferences: { ...DEFAULT_TIMER_PREFERENCES, idleReminderAfterMinutes: 5 } });
    await advance(5 * MINUTE - 1);
    expect(result.current.reminder.visible).toBe(false);
    await advance(1);
    expect(result.current.reminder.visible).toBe(true);

    rerender({ state: IDLE_TIMER_STATE, preferences: { ...DEFAULT_TIMER_PREFERENCES, idleReminderAfterMinutes: 5, idleReminderRepeatMinutes: 2 } });
    expect(result.current.reminder.visible).toBe(true);
    act(() => result.current.reminder.onDismiss());
    await advance(2 * MINUTE);
    expect(result.current.reminder.visible).toBe(true);
  });

  it("stays away while reminders are off", async () => {
    const { result } = renderPolicy(IDLE_TIMER_STATE, { preferences: { ...DEFAULT_TIMER_PREFERENCES, idleReminderEnabled: false } });
    await advance(120 * MINUTE);
    expect(result.current.reminder.visible).toBe(false);
  });

  it("waits out a delay longer than a timer can hold", async () => {
    const days = 30 * 24 * 60;
    const { result } = renderPolicy(IDLE_TIMER_STATE, {
      preferences: { ...DEFAULT_TIMER_PREFERENCES, idleReminderAfterMinutes: days },
      heartbeatIntervalMs: 60 * MINUTE,
    });
    await advance(MINUTE);
    expect(result.current.reminder.visible).toBe(false);
    await advance(days * MINUTE - MINUTE);
    expect(result.current.reminder.visible).toBe(true);
  });
});

describe("the reminder's web notification", () => {
  const notifying = { ...DEFAULT_TIMER_PREFERENCES, idleReminderSystemNotifications: true };

  it("goes out once per showing in a browser that allows it", async () => {
    const shown = browserNotifications("granted");
    const { result, rerender } = renderPolicy(IDLE_TIMER_STATE, { preferences: notifying });
    await advance(10 * MINUTE);
    expect(result.current.reminder.notificationPermission).toBe("granted");
    expect(shown).toEqual([{ body: "No timer is running. Start one if you are working.", tag: "brakwell-idle-reminder" }]);
    await advance(10 * MINUTE);
    rerender({ state: IDLE_TIMER_STATE, preferences: DEFAULT_TIMER_PREFERENCES });
    rerender({ state: IDLE_TIMER_STATE, preferences: notifying });
    expect(shown).toHaveLength(1);
    act(() => result.current.reminder.onDismiss());
    await advance(30 * MINUTE);
    expect(shown).toHaveLength(2);
  });

  it("is not sent without system notifications switched on", async () => {
    const shown = browserNotifications("granted");
    renderPolicy(IDLE_TIMER_STATE);
    await advance(10 * MINUTE);
    expect(shown).toEqual([]);
  });

  it("is left to the shell inside it", async () => {
    const shown = browserNotifications("granted");
    const invoke = vi.fn(async (command: string) => (command === "notification_permission" ? "granted" : null));
    vi.stubGlobal("__SHELL_INTERNALS__", { invoke });
    const { result } = renderPolicy(IDLE_TIMER_STATE, { preferences: notifying });
    await advance(10 * MINUTE);
    expect(result.current.reminder).toMatchObject({ visible: true, notificationPermission: "granted" });
    expect(shown).toEqual([]);
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(["notification_permission"]);
  });
});

describe("notification actions", () => {
  it("switches system notifications on once the permission is granted", async () => {
    browserNotifications("granted");
    const onPreferencesChange = vi.fn();
    const { result } = renderPolicy(IDLE_TIMER_STATE, { onPreferencesChange });
    await act(async () => expect(await result.current.reminder.onEnableNotifications()).toBe("granted"));
    expect(onPreferencesChange).toHaveBeenCalledWith({ ...DEFAULT_TIMER_PREFERENCES, idleReminderSystemNotifications: true });
    expect(result.current.preferences.idleReminderSystemNotifications).toBe(true);
  });

  it("leaves the preference off when the permission is denied", async () => {
    browserNotifications("denied");
    const onPreferencesChange = vi.fn();
    const { result } = renderPolicy(IDLE_TIMER_STATE, { onPreferencesChange });
    await act(async () => expect(await result.current.reminder.onEnableNotifications()).toBe("denied"));
    expect(onPreferencesChange).not.toHaveBeenCalled();
    expect(result.current.reminder.notificationPermission).toBe("denied");
  });

  it("sends the test notification only with the permission", async () => {
    const shown = browserNotifications("granted");
    const { result } = renderPolicy(IDLE_TIMER_STATE);
    await act(async () => expect(await result.current.reminder.onSendTestNotification()).toBe(true));
    expect(shown).toEqual([{ body: "Test notification from Zentimo.", tag: "brakwell-idle-reminder" }]);
    vi.stubGlobal("Notification", undefined);
    await act(async () => expect(await result.current.reminder.onSendTestNotification()).toBe(false));
    expect(result.current.reminder.notificationPermission).toBe("unsupported");
  });
});

describe("auto-stop", () => {
  const stoppedAt = (ms: number) => new Date(ms).toISOString();

  it("stops at the last heartbeat before a gap of the threshold plus one beat", async () => {
    let clock = START;
    const { onAutoStop, result } = renderPolicy(running, { nowMs: () => clock });
    clock += 600_999;
    await advance(1000);
    expect(onAutoStop).not.toHaveBeenCalled();
    const lastBeat = clock;
    clock += 601_000;
    await advance(1000);
    expect(onAutoStop).toHaveBeenCalledWith(stoppedAt(lastBeat), "heartbeat-gap");
    expect(result.current.reminder.lastAutoStop).toEqual({ stoppedAt: stoppedAt(lastBeat), signal: "heartbeat-gap", label: "Heartbeat gap" });
  });

  it("credits the threshold to a page hidden for longer", async () => {
    let clock = START;
    const { onAutoStop, result } = renderPolicy(running, { nowMs: () => clock });
    const setVisibility = (state: DocumentVisibilityState) => {
      vi.spyOn(document, "visibilityState", "get").mockReturnValue(state);
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
    };
    setVisibility("hidden");
    clock += 9 * MINUTE + 59_000;
    setVisibility("visible");
    // The hide was answered; a later show alone measures nothing.
    clock += 2 * MINUTE;
    act(() => void window.dispatchEvent(new Event("pageshow")));
    expect(onAutoStop).not.toHaveBeenCalled();

    act(() => void window.dispatchEvent(new Event("pagehide")));
    clock += 12 * MINUTE;
    act(() => void window.dispatchEvent(new Event("pageshow")));
    const hiddenAt = clock - 12 * MINUTE;
    expect(onAutoStop).toHaveBeenCalledWith(stoppedAt(hiddenAt + 10 * MINUTE), "visibility-gap");
    await act(async () => {});
    expect(result.current.reminder.lastAutoStop?.label).toBe("Hidden tab or suspended window");
  });

  it("acts on the shell's signals without a threshold, and a new timer retires the notice", async () => {
    const { onAutoStop, result, rerender } = renderPolicy(running);
    const signal = (detail: unknown) => act(() => void window.dispatchEvent(new CustomEvent("bw-system-idle-signal", { detail })));
    signal({ type: "wake", occurredAt: START });
    signal({ type: "heartbeat-gap", occurredAt: "not a date" });
    expect(onAutoStop).not.toHaveBeenCalled();

    signal({ type: "heartbeat-gap", occurredAt: START + 5000 });
    expect(onAutoStop).toHaveBeenCalledWith(stoppedAt(START + 5000), "heartbeat-gap");
    await act(async () => {});
    expect(result.current.reminder.lastAutoStop?.signal).toBe("heartbeat-gap");

    rerender({ state: IDLE_TIMER_STATE });
    expect(result.current.reminder.lastAutoStop).not.toBeNull();
    rerender({ state: running });
    expect(result.current.reminder.lastAutoStop).toBeNull();
  });

  describe("inside the shell and in a browser tab", () => {
    const hideFor = (ms: number, clock: { now: number }) => {
      const visibility = vi.spyOn(document, "visibilityState", "get");
      visibility.mockReturnValue("hidden");
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
      clock.now += ms;
      visibility.mockReturnValue("visible");
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
    };
    const cases = [
      ["the window hidden for an hour", "visibility-gap", (clock: { now: number }) => hideFor(60 * MINUTE, clock)],
      ["a page hide and show an hour apart", "visibility-gap", (clock: { now: number }) => {
        act(() => void window.dispatchEvent(new Event("pagehide")));
        clock.now += 60 * MINUTE;
        act(() => void window.dispatchEvent(new Event("pageshow")));
      }],
      ["the page's timers suspended for an hour", "heartbeat-gap", async (clock: { now: number }) => {
        clock.now += 60 * MINUTE;
        await advance(1000);
      }],
    ] as const;

    it.each(cases)("%s stops nothing inside the shell", async (_, _signal, away) => {
      vi.stubGlobal("__SHELL_INTERNALS__", { invoke: vi.fn(async () => null) });
      const clock = { now: START };
      const { onAutoStop, result } = renderPolicy(running, { nowMs: () => clock.now, preferences: { ...DEFAULT_TIMER_PREFERENCES, idleThresholdMinutes: 1 } });
      await away(clock);
      await advance(5000);
      expect(onAutoStop).not.toHaveBeenCalled();
      expect(result.current.reminder.lastAutoStop).toBeNull();
    });

    it.each(cases)("%s stops the timer in a browser tab", async (_, signal, away) => {
      const clock = { now: START };
      const { onAutoStop } = renderPolicy(running, { nowMs: () => clock.now, preferences: { ...DEFAULT_TIMER_PREFERENCES, idleThresholdMinutes: 1 } });
      await away(clock);
      expect(onAutoStop).toHaveBeenCalledWith(expect.any(String), signal);
    });

    it("the shell's own heartbeat gap still stops the timer inside the shell", async () => {
      vi.stubGlobal("__SHELL_INTERNALS__", { invoke: vi.fn(async () => null) });
      const { onAutoStop } = renderPolicy(running);
      act(() => void window.dispatchEvent(new CustomEvent("bw-system-idle-signal", { detail: { type: "heartbeat-gap", occurredAt: START + 5000 } })));
      expect(onAutoStop).toHaveBeenCalledWith(stoppedAt(START + 5000), "heartbeat-gap");
    });
  });

  describe("each switch turns its own shell signal off", () => {
    const shellSignals = ["sleep", "screen-lock", "input-idle", "heartbeat-gap"] as const;
    it.each<[keyof TimerPreferences["idleSignals"], readonly string[]]>([
      ["sleep", ["screen-lock", "input-idle", "heartbeat-gap"]],
      ["screenLock", ["sleep", "input-idle", "heartbeat-gap"]],
      ["inputIdle", ["sleep", "screen-lock", "heartbeat-gap"]],
      ["visibilityGap", ["sleep", "screen-lock", "input-idle"]],
    ])("%s off", (off, stopping) => {
      const preferences = { ...DEFAULT_TIMER_PREFERENCES, idleSignals: { ...DEFAULT_TIMER_PREFERENCES.idleSignals, [off]: false } };
      const stopped = shellSignals.filter((type) => {
        const { onAutoStop, unmount } = renderPolicy(running, { preferences });
        act(() => void window.dispatchEvent(new CustomEvent("bw-system-idle-signal", { detail: { type, occurredAt: START } })));
        unmount();
        return onAutoStop.mock.calls.length > 0;
      });
      expect(stopped).toEqual(stopping);
    });
  });

  it("stops nothing with auto-stop switched off", async () => {
    let clock = START;
    const { onAutoStop } = renderPolicy(running, { nowMs: () => clock, preferences: { ...DEFAULT_TIMER_PREFERENCES, autoStopOnIdle: false } });
    act(() => void window.dispatchEvent(new CustomEvent("bw-system-idle-signal", { detail: { type: "sleep", occurredAt: START } })));
    clock += 60 * MINUTE;
    await advance(1000);
    expect(onAutoStop).not.toHaveBeenCalled();
  });
});

describe("before the stored preferences are read", () => {
  it("stops nothing and asks the shell to watch nothing, then follows what the user chose", async () => {
    const chosen: TimerPreferences = { ...DEFAULT_TIMER_PREFERENCES, idleSignals: { ...DEFAULT_TIMER_PREFERENCES.idleSignals, inputIdle: false } };
    let read = (_: TimerPreferences) => {};
    const preferencesStore = {
      getTimerPreferences: () => new Promise<TimerPreferences>((resolve) => (read = resolve)),
      updateTimerPreferences: vi.fn(async () => DEFAULT_TIMER_PREFERENCES),
    };
    const onAutoStop = vi.fn(async () => true);
    const { result } = renderHook(() => useIdleTimerPolicy({ state: running, onAutoStop, preferencesStore }));
    const signal = (type: string) =>
      act(() => void window.dispatchEvent(new CustomEvent("bw-system-idle-signal", { detail: { type, occurredAt: START } })));

    signal("input-idle");
    expect(onAutoStop).not.toHaveBeenCalled();
    expect(result.current.preferencesInForce).toMatchObject({ autoStopOnIdle: false, idleReminderEnabled: false });
    expect(result.current.preferences).toEqual(DEFAULT_TIMER_PREFERENCES);

    await act(async () => read(chosen));
    expect(result.current.preferencesInForce).toEqual(chosen);
    signal("input-idle");
    expect(onAutoStop).not.toHaveBeenCalled();
    signal("sleep");
    expect(onAutoStop).toHaveBeenCalledWith(new Date(START).toISOString(), "sleep");
  });
});
