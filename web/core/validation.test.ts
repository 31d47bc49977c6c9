import { describe, expect, it } from "vitest";
import type { Session } from "./records";
import { testSession } from "./testRecords";
import { activeTimerStateSchema, isDateTimeWithOffset, sessionSchema } from "./validation";

const session = testSession();

function problems(value: unknown) {
  const result = sessionSchema.safeParse(value);
  return result.success ? [] : result.error.issues.map((issue) => [issue.path.join("."), issue.message]);
}

describe("date-time with offset", () => {
  it.each([
    ["2024-02-29T10:00Z", true],
    ["2025-02-29T10:00:00Z", false],
    ["2000-02-29T00:00Z", true],
    ["1900-02-29T00:00Z", false],
    ["2025-04-31T00:00Z", false],
    ["2025-13-01T00:00Z", false],
    ["2025-03-01T10:00:00.000Z", true],
    ["2025-03-01T10:00:00.123456789Z", true],
    ["2025-03-01T10:00:00.Z", false],
    ["2025-03-01T10:00:00+02:00", true],
    ["2025-03-01T10:00:00-0130", true],
    ["2025-03-01T10:00+02", false],
    ["2025-03-01T24:00:00Z", false],
    ["2025-03-01T10:60Z", false],
    ["2025-03-01T10:00:60Z", false],
    ["2025-03-01t10:00:00Z", false],
    ["2025-03-01T10:00:00z", false],
    ["2025-03-01 10:00:00Z", false],
    ["2025-03-01T10:00:00", false],
    [" 2025-03-01T10:00:00Z", false],
  ])("%s is %s", (text, valid) => {
    expect(isDateTimeWithOffset(text)).toBe(valid);
  });
});

describe("sessionSchema", () => {
  it.each<[string, Partial<Record<keyof Session, unknown>>, string[][]]>([
    ["a valid session", {}, []],
    ["an open session", { endedAt: null }, []],
    ["an end 1 ms after the start", { endedAt: "2025-03-01T09:00:00.001Z" }, []],
    ["an end equal to the start", { endedAt: "2025-03-01T09:00:00.000Z" }, [["endedAt", "Session end must be after start"]]],
    ["an end before the start", { endedAt: "2025-03-01T08:00:00.000Z" }, [["endedAt", "Session end must be after start"]]],
    // Later as an instant although it sorts earlier as text.
    ["an end with another offset", { startedAt: "2025-03-01T10:00:00+02:00", endedAt: "2025-03-01T08:30:00Z" }, []],
    ["a lower-case currency", { currencySnapshot: "usd" }, [["currencySnapshot", "Use an ISO 4217 currency code"]]],
    ["a short currency", { currencySnapshot: "US" }, [["currencySnapshot", "Use an ISO 4217 currency code"]]],
    ["a long currency", { currencySnapshot: "USDX" }, [["currencySnapshot", "Use an ISO 4217 currency code"]]],
    ["an unknown currency of the right form", { currencySnapshot: "XYZ" }, []],
  ])("%s", (_name, change, expected) => {
    expect(problems({ ...session, ...change })).toEqual(expected);
  });

  it("reports a bad currency before a bad end", () => {
    expect(problems({ ...session, currencySnapshot: "eur", endedAt: "2025-03-01T08:00:00.000Z" })).toEqual([
      ["currencySnapshot", "Use an ISO 4217 currency code"],
      ["endedAt", "Session end must be after start"],
    ]);
  });

  it("rejects a field beyond the listed ones, and still checks the end", () => {
    const issues = sessionSchema.safeParse({ ...session, endedAt: session.startedAt, note: "x" }).error?.issues;
    expect(issues?.map((issue) => issue.code)).toEqual(["unrecognized_keys", "custom"]);
  });

  it("checks the end after text and number rules failed", () => {
    const broken = { ...session, id: "", hourlyRateSnapshot: -1, createdAt: "yesterday", endedAt: session.startedAt };
    expect(problems(broken).map(([path]) => path)).toEqual(["id", "hourlyRateSnapshot", "createdAt", "endedAt"]);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a missing field", { description: undefined }],
    ["a field of the wrong type", { hourlyRateSnapshot: "80" }],
    ["an unknown source", { source: "import" }],
  ])("skips the end rule after %s", (_name, change) => {
    const found = problems({ ...session, endedAt: session.startedAt, ...change });
    expect(found).toHaveLength(1);
    expect(found[0][0]).not.toBe("endedAt");
  });

  it("never breaks the end rule with an end that is no instant", () => {
    expect(problems({ ...session, endedAt: "soon" })).toEqual([["endedAt", "Invalid date-time"]]);
  });
});

describe("activeTimerStateSchema", () => {
  const paused = {
    kind: "paused",
    customerId: "c1",
    startedAt: "2025-03-01T09:00:00.000Z",
    pausedAt: "2025-03-01T09:20:00.000Z",
    elapsedMs: 0,
    description: "",
    hourlyRateSnapshot: 80,
    currencySnapshot: "EUR",
    clientCreatedId: "t1",
  };
  const { pausedAt, elapsedMs, ...running } = { ...paused, kind: "running" };
  const active = (state: unknown) => ({ ownerUserId: "u1", state, updatedAt: "2025-03-01T09:20:00.000Z" });

  it.each<[string, unknown, boolean]>([
    ["idle", { kind: "idle" }, true],
    ["running", running, true],
    ["paused with nothing worked yet", paused, true],
    ["paused with a negative elapsed time", { ...paused, elapsedMs: -1 }, false],
    ["running with a pause time", { ...running, pausedAt, elapsedMs }, false],
    ["idle with a customer", { kind: "idle", customerId: "c1" }, false],
  ])("%s: %s", (_name, state, valid) => {
    expect(activeTimerStateSchema.safeParse(active(state)).success).toBe(valid);
  });

  it("reports an unknown kind as the one problem of the state", () => {
    const issues = activeTimerStateSchema.safeParse(active({ kind: "stopped", elapsedMs: -5 })).error?.issues;
    expect(issues?.map((issue) => issue.path.join("."))).toEqual(["state.kind"]);
  });

  it("throws in the throwing form", () => {
    expect(() => activeTimerStateSchema.parse({ ...active(running), extra: true })).toThrow();
  });
});
