import { describe, expect, it } from "vitest";
import { completeTimerPreferences, DEFAULT_TIMER_PREFERENCES, type StoredTimerPreferences } from "./records";

describe("completeTimerPreferences", () => {
  it("gives the defaults for nothing", () => {
    expect(completeTimerPreferences()).toEqual(DEFAULT_TIMER_PREFERENCES);
    expect(completeTimerPreferences(null)).toEqual(DEFAULT_TIMER_PREFERENCES);
  });

  it("overlays given fields and given idle signals one by one", () => {
    expect(completeTimerPreferences({ idleThresholdMinutes: 5, idleSignals: { sleep: false } })).toEqual({
      ...DEFAULT_TIMER_PREFERENCES,
      idleThresholdMinutes: 5,
      idleSignals: { sleep: false, screenLock: true, inputIdle: true, visibilityGap: true },
    });
  });

  it("keeps fields it does not know", () => {
    expect(completeTimerPreferences({ futureSetting: "on" } as StoredTimerPreferences)).toMatchObject({ futureSetting: "on" });
  });

  it("never hands out the shared defaults", () => {
    const completed = completeTimerPreferences();
    completed.idleSignals.sleep = false;
    expect(DEFAULT_TIMER_PREFERENCES.idleSignals.sleep).toBe(true);
  });
});
