import { describe, expect, it } from "vitest";
import { IDLE_TIMER_STATE } from "./records";
import { findOverlaps, trimAll, trimmedSession } from "./sessionOverlap";
import { testRunningTimer, testSession } from "./testRecords";

const at = (time: string) => `2025-03-01T${time}:00.000Z`;
const candidate = { id: "new", ownerUserId: "u1", startedAt: at("10:00"), endedAt: at("11:00") };
const other = (id: string, start: string, end: string | null, fields = {}) =>
  testSession({ id, startedAt: at(start), endedAt: end === null ? null : at(end), ...fields });
const NOW = Date.parse(at("12:00"));

describe("findOverlaps", () => {
  it.each([
    ["ends as the new one starts", other("o", "09:00", "10:00"), false],
    ["starts as the new one ends", other("o", "11:00", "12:00"), false],
    ["ends a millisecond into it", testSession({ id: "o", startedAt: at("09:00"), endedAt: "2025-03-01T10:00:00.001Z" }), true],
    ["starts inside it", other("o", "10:30", "11:30"), true],
    ["lies within it", other("o", "10:15", "10:45"), true],
    ["holds it", other("o", "09:00", "12:00"), true],
    ["is deleted", other("o", "10:30", "11:30", { deletedAt: at("12:00") }), false],
    ["belongs to another user", other("o", "10:30", "11:30", { ownerUserId: "u2" }), false],
    ["is the session being edited", other("new", "10:30", "11:30"), false],
    ["has no end and started before", other("o", "09:00", null), true],
    ["has no end and started after it", other("o", "11:00", null), false],
    // Instants, not texts: 10:30+01:00 is 09:30Z.
    ["is written with an offset", testSession({ id: "o", startedAt: "2025-03-01T10:30:00+01:00", endedAt: "2025-03-01T10:50:00+01:00" }), false],
  ])("another session that %s overlaps: %s", (_, session, expected) => {
    expect(findOverlaps(candidate, [session], IDLE_TIMER_STATE, NOW).length > 0).toBe(expected);
  });

  it("lists the overlapped sessions earliest first, then the timer's period", () => {
    const late = other("late", "10:40", "11:20");
    const early = other("early", "09:30", "10:10");
    const found = findOverlaps(candidate, [late, early], testRunningTimer({ startedAt: at("10:50") }), NOW);
    expect(found).toEqual([
      { kind: "session", session: early },
      { kind: "session", session: late },
      { kind: "timer", customerId: "c1", startedAt: at("10:50"), endedAt: at("12:00") },
    ]);
  });

  it("takes a paused timer's period up to its pause, a running one's up to now", () => {
    const paused = { ...testRunningTimer({ startedAt: at("08:00") }), kind: "paused" as const, pausedAt: at("09:59"), elapsedMs: 0 };
    expect(findOverlaps(candidate, [], paused, NOW)).toEqual([]);
    expect(findOverlaps(candidate, [], testRunningTimer({ startedAt: at("10:59") }), NOW)).toHaveLength(1);
    expect(findOverlaps(candidate, [], testRunningTimer({ startedAt: at("11:00") }), NOW)).toEqual([]);
  });
});

describe("trimming the other session", () => {
  const updatedAt = at("12:00");
  it.each([
    ["started earlier: it ends at the new start", other("o", "09:00", "10:30"), { startedAt: at("09:00"), endedAt: at("10:00") }],
    ["holds the new one: it ends at the new start", other("o", "09:00", "12:00"), { startedAt: at("09:00"), endedAt: at("10:00") }],
    ["started inside: it starts at the new end", other("o", "10:30", "11:30"), { startedAt: at("11:00"), endedAt: at("11:30") }],
    ["started together, ends later: it starts at the new end", other("o", "10:00", "11:30"), { startedAt: at("11:00"), endedAt: at("11:30") }],
  ])("%s", (_, session, expected) => {
    expect(trimmedSession(session, candidate, updatedAt)).toEqual({ ...session, ...expected, updatedAt });
  });

  it("cannot trim a session within the new one, one without an end, or the timer", () => {
    expect(trimmedSession(other("o", "10:15", "10:45"), candidate, updatedAt)).toBeUndefined();
    expect(trimmedSession(other("o", "10:00", "11:00"), candidate, updatedAt)).toBeUndefined();
    expect(trimmedSession(other("o", "09:00", null), candidate, updatedAt)).toBeUndefined();
    const earlier = other("o", "09:00", "10:30");
    const withTimer = findOverlaps(candidate, [earlier], testRunningTimer({ startedAt: at("10:50") }), NOW);
    expect(trimAll(withTimer, candidate, updatedAt)).toBeUndefined();
    expect(trimAll(withTimer.slice(0, 1), candidate, updatedAt)).toEqual([{ ...earlier, endedAt: at("10:00"), updatedAt }]);
  });
});
