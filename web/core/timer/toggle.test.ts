import { describe, expect, it } from "vitest";
import type { TimerState } from "../records";
import { testCustomer, testSession } from "../testRecords";
import { toggleStep } from "./toggle";

const acme = testCustomer({ id: "acme", name: "Acme" });
const zeta = testCustomer({ id: "zeta", name: "Zeta", isPinned: true });
const gone = testCustomer({ id: "gone", name: "Gone", isActive: false, deletedAt: "2026-01-01T00:00:00.000Z" });
const session = (id: string, customerId: string, startedAt: string, deletedAt: string | null = null) =>
  testSession({ id, customerId, startedAt, endedAt: new Date(Date.parse(startedAt) + 60_000).toISOString(), deletedAt });
const running: TimerState = {
  kind: "running",
  customerId: "acme",
  startedAt: "2026-03-01T09:00:00.000Z",
  description: "",
  hourlyRateSnapshot: 100,
  currencySnapshot: "EUR",
  clientCreatedId: "t1",
};

describe("the start-or-stop shortcut", () => {
  it.each([
    ["a running timer stops", running, [], { step: "stop" }],
    ["a paused timer resumes", { ...running, kind: "paused", pausedAt: "2026-03-01T09:10:00.000Z", elapsedMs: 600_000 }, [], { step: "resume" }],
    [
      "idle: the customer of the latest start, compared as instants",
      { kind: "idle" },
      [session("s1", "zeta", "2026-03-01T10:00:00+02:00"), session("s2", "acme", "2026-03-01T08:30:00Z")],
      { step: "start", customer: acme },
    ],
    [
      "idle: deleted sessions and archived customers do not count",
      { kind: "idle" },
      [session("s1", "acme", "2026-03-01T08:00:00Z"), session("s2", "zeta", "2026-03-02T08:00:00Z", "2026-03-02T09:00:00.000Z"), session("s3", "gone", "2026-03-03T08:00:00Z")],
      { step: "start", customer: acme },
    ],
    ["idle without sessions: the first customer, pinned first", { kind: "idle" }, [], { step: "start", customer: zeta }],
  ] as const)("%s", (_name, state, sessions, expected) => {
    expect(toggleStep(state as TimerState, sessions, [acme, gone, zeta])).toEqual(expected);
  });

  it("does nothing without an active customer", () => {
    expect(toggleStep({ kind: "idle" }, [session("s1", "gone", "2026-03-01T08:00:00Z")], [gone])).toEqual({ step: "none" });
  });
});
