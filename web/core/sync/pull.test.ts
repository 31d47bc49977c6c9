import { describe, expect, it } from "vitest";
import { activeTimerStateFromRow, customerFromRow, sessionFromRow } from "./pull";

describe("pulled rows", () => {
  it("converts a customer: booleans only when exactly true, numeric text to numbers", () => {
    expect(customerFromRow({ id: "c1", owner_user_id: "u1", name: "Acme", hourly_rate: "85.50", currency: "EUR", is_active: null, is_pinned: "true", deleted_at: null, created_at: "a", updated_at: 3 })).toEqual({
      id: "c1",
      ownerUserId: "u1",
      name: "Acme",
      hourlyRate: 85.5,
      currency: "EUR",
      isActive: false,
      isPinned: false,
      deletedAt: null,
      createdAt: "a",
      updatedAt: "",
    });
  });

  it.each([
    [null, 0],
    [undefined, NaN],
    [12, 12],
    ["abc", NaN],
  ])("converts the rate %j to %j", (rate, expected) => {
    expect(customerFromRow({ hourly_rate: rate }).hourlyRate).toBe(expected);
  });

  it("converts a session: any source other than timer is manual", () => {
    const session = sessionFromRow({ id: "s1", source: "Timer", ended_at: 5, hourly_rate_snapshot: "100", started_at: "2025-03-01T09:00:00+00:00" });
    expect(session).toMatchObject({ source: "manual", endedAt: null, hourlyRateSnapshot: 100, startedAt: "2025-03-01T09:00:00+00:00", description: "" });
    expect(sessionFromRow({ source: "timer" }).source).toBe("timer");
  });

  it("checks the timer row and refuses a lower-case currency", () => {
    const state = { kind: "running", customerId: "c1", startedAt: "2025-03-01T09:00:00.000Z", description: "", hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: "t1" };
    const row = { owner_user_id: "u1", state, updated_at: "2025-03-01T09:00:00+00:00" };
    expect(activeTimerStateFromRow(row)).toEqual({ state: { ownerUserId: "u1", state, updatedAt: "2025-03-01T09:00:00+00:00" } });
    expect(activeTimerStateFromRow({ ...row, state: { ...state, currencySnapshot: "eur" } })).toEqual({ problems: ["state.currencySnapshot: Use an ISO 4217 currency code"] });
  });
});
