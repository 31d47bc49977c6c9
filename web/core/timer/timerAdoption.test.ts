import { describe, expect, it } from "vitest";
import type { PausedTimerState, TimerState } from "../records";
import { testRunningTimer } from "../testRecords";
import { instantOf } from "../validation";
import { adoptNewerTimer, type StoredTimer } from "./timerAdoption";

const OWNER = "u1";
// Ours: running for c1 since 09:00 (period t1), last changed at 09:00.
const running = testRunningTimer();
const paused: PausedTimerState = { ...running, kind: "paused", pausedAt: "2025-03-01T09:20:00.000Z", elapsedMs: 1_200_000 };
const theirs = testRunningTimer({ customerId: "c2", startedAt: "2025-03-01T09:45:00.000Z", clientCreatedId: "t2" });
const stored = (state: TimerState, updatedAt = "2025-03-01T09:00:00.000Z"): StoredTimer => ({ state, updatedAt });
const remote = (state: TimerState, updatedAt: string) => ({ ownerUserId: OWNER, state, updatedAt });

describe("adopting another device's timer", () => {
  it.each<[string, StoredTimer | undefined, TimerState, string, { adopt: boolean; endedAt?: string | null }]>([
    ["nothing stored", undefined, theirs, "2025-03-01T09:45:00.000Z", { adopt: true, endedAt: null }],
    ["a newer start elsewhere ends our running period there", stored(running), theirs, "2025-03-01T09:45:00.000Z", { adopt: true, endedAt: "2025-03-01T09:45:00.000Z" }],
    ["a newer stop elsewhere ends it too", stored(running), { kind: "idle" }, "2025-03-01T09:45:00.000Z", { adopt: true, endedAt: "2025-03-01T09:45:00.000Z" }],
    ["a paused period ends where its work stopped", stored(paused, "2025-03-01T09:20:00.000Z"), theirs, "2025-03-01T09:45:00.000Z", { adopt: true, endedAt: "2025-03-01T09:20:00.000Z" }],
    ["the same period paused elsewhere goes on", stored(running), { ...paused, pausedAt: "2025-03-01T09:45:00.000Z", elapsedMs: 2_700_000 }, "2025-03-01T09:45:00.000Z", { adopt: true, endedAt: null }],
    ["the same period described elsewhere goes on", stored(paused, "2025-03-01T09:20:00.000Z"), { ...paused, description: "notes" }, "2025-03-01T09:30:00.000Z", { adopt: true, endedAt: null }],
    ["an idle timer leaves nothing to close", stored({ kind: "idle" }), theirs, "2025-03-01T09:45:00.000Z", { adopt: true, endedAt: null }],
    ["an older change elsewhere is refused", stored(running, "2025-03-01T09:50:00.000Z"), theirs, "2025-03-01T09:45:00.000Z", { adopt: false }],
    ["an equal instant keeps the stored state", stored(running), theirs, "2025-03-01T09:00:00.000Z", { adopt: false }],
    ["an equal instant written as +00:00 with a trimmed fraction", stored(running, "2025-03-01T09:00:00.500Z"), theirs, "2025-03-01T09:00:00.5+00:00", { adopt: false }],
    ["an equal instant in another zone with microseconds", stored(running, "2025-03-01T09:00:00.123Z"), theirs, "2025-03-01T10:00:00.123456+01:00", { adopt: false }],
    // As text "2025-03-01T08:30:00+00:00" sorts before "2025-03-01T09:00...", yet it is later here.
    ["a later instant that sorts earlier as text", stored(running), theirs, "2025-03-01T08:30:00-01:00", { adopt: true, endedAt: "2025-03-01T09:30:00.000Z" }],
    ["an earlier instant that sorts later as text", stored(running, "2025-03-01T09:30:00.000Z"), theirs, "2025-03-01T10:00:00+01:00", { adopt: false }],
    ["a stored instant that does not parse is older", stored(running, ""), { kind: "idle" }, "2025-03-01T09:45:00.000Z", { adopt: true, endedAt: "2025-03-01T09:45:00.000Z" }],
    ["a change made before our start drops the period of no length", stored(testRunningTimer({ startedAt: "2025-03-01T10:00:00.000Z" })), theirs, "2025-03-01T09:45:00.000Z", { adopt: true, endedAt: null }],
    ["a change at our very start drops it too", stored(running, "2025-03-01T08:00:00.000Z"), theirs, "2025-03-01T09:00:00.000Z", { adopt: true, endedAt: null }],
  ])("%s", (_case, current, next, updatedAt, expected) => {
    const adoption = adoptNewerTimer(current, remote(next, updatedAt), OWNER);
    expect(adoption.adopt).toBe(expected.adopt);
    if (adoption.adopt) expect(adoption.replaced?.endedAt ?? null).toBe(expected.endedAt);
  });

  it("writes the ended period like a stop at the instant of the newer change", () => {
    const adoption = adoptNewerTimer(stored({ ...running, description: "design" }), remote(theirs, "2025-03-01T09:45:00.5+00:00"), OWNER);
    expect(adoption).toEqual({
      adopt: true,
      replaced: {
        id: "t1",
        ownerUserId: OWNER,
        customerId: "c1",
        startedAt: "2025-03-01T09:00:00.000Z",
        endedAt: "2025-03-01T09:45:00.500Z",
        description: "design",
        source: "timer",
        hourlyRateSnapshot: 80,
        currencySnapshot: "EUR",
        clientCreatedId: "t1",
        createdAt: "2025-03-01T09:45:00.500Z",
        updatedAt: "2025-03-01T09:45:00.500Z",
        deletedAt: null,
      },
    });
  });
});

describe("instants of timestamps", () => {
  it.each([
    ["2025-03-01T09:00:00.000Z", Date.UTC(2025, 2, 1, 9)],
    ["2025-03-01T09:00Z", Date.UTC(2025, 2, 1, 9)],
    ["2025-03-01T09:00:00+00:00", Date.UTC(2025, 2, 1, 9)],
    ["2025-03-01T09:00:00.5+00:00", Date.UTC(2025, 2, 1, 9, 0, 0, 500)],
    ["2025-03-01T09:00:00.123456+00:00", Date.UTC(2025, 2, 1, 9, 0, 0, 123)],
    ["2025-03-01T10:30:00+0130", Date.UTC(2025, 2, 1, 9)],
    ["2025-02-28T23:00:00-10:00", Date.UTC(2025, 2, 1, 9)],
    ["2024-02-29T10:00Z", Date.UTC(2024, 1, 29, 10)],
  ])("%s", (text, expected) => {
    expect(instantOf(text)).toBe(expected);
  });

  it.each(["", "2025-02-29T10:00:00Z", "2025-03-01 09:00:00Z", "2025-03-01T09:00:00", "yesterday"])("%j is no instant", (text) => {
    expect(instantOf(text)).toBeNaN();
  });
});
