import { describe, expect, it } from "vitest";
import { newQueuedOperation, type QueuedOperation } from "../records";
import { testCustomer, testSession } from "../testRecords";
import { buildRow, normaliseLegacyId } from "./rows";

const PUSHED_AT = "2025-03-05T12:00:00.000Z";
const now = () => PUSHED_AT;

function queued(fields: Partial<QueuedOperation> & Pick<QueuedOperation, "recordType" | "payload">): QueuedOperation {
  return { ...newQueuedOperation({ id: "q1", ownerUserId: "u1", operation: "update", recordId: "r1", at: PUSHED_AT, ...fields } as never), ...fields };
}

describe("normaliseLegacyId", () => {
  it.each([
    ["customer-abc-123", "2a915efa-4b04-4195-8e99-91560db330ca"],
    ["0b5e1a7c-3f2d-4c8e-9a1b-2c3d4e5f6a7b", "0b5e1a7c-3f2d-4c8e-9a1b-2c3d4e5f6a7b"],
    ["0B5E1A7C-3F2D-4C8E-9A1B-2C3D4E5F6A7B", "0B5E1A7C-3F2D-4C8E-9A1B-2C3D4E5F6A7B"],
    ["customer-abc", "customer-abc"],
    ["invoice-abc-123", "invoice-abc-123"],
    ["customer-a_b-1", "customer-a_b-1"],
    [42, 42],
  ])("maps %j to %j", (id, expected) => {
    expect(normaliseLegacyId(id)).toBe(expected);
  });

  it.each(["session-x-y", "CUSTOMER-abc-123"])("gives a version 4 UUID for the legacy id %s", (id) => {
    expect(normaliseLegacyId(id)).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-8[0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe("buildRow", () => {
  it("maps a customer to its columns in order and drops unknown fields", () => {
    const customer = { ...testCustomer({ id: "customer-abc-123" }), colour: "red" };
    const row = buildRow(queued({ recordType: "customer", payload: customer }), now);
    expect(Object.keys(row)).toEqual(["id", "owner_user_id", "name", "hourly_rate", "currency", "is_active", "is_pinned", "deleted_at", "created_at", "updated_at"]);
    expect(row).toMatchObject({ id: "2a915efa-4b04-4195-8e99-91560db330ca", hourly_rate: 80, is_active: true, deleted_at: null });
  });

  it("takes a payload in the cloud's naming as well", () => {
    const row = buildRow(queued({ recordType: "customer", payload: { id: "c1", owner_user_id: "u1", hourly_rate: 90 } as never }), now);
    expect(row).toEqual({ id: "c1", owner_user_id: "u1", hourly_rate: 90 });
  });

  it.each([null, [1, 2], "text", undefined])("sends an empty row for the payload %j", (payload) => {
    expect(buildRow(queued({ recordType: "customer", payload: payload as never }), now)).toEqual({});
  });

  it("gives a session that does not end after its start the shortest span, leaving the record alone", () => {
    const session = testSession({ id: "session-a-1", customerId: "customer-abc-123", startedAt: "2025-03-01T09:00:00.000Z", endedAt: "2025-03-01T09:00:00.000Z" });
    const row = buildRow(queued({ recordType: "session", payload: session }), now);
    expect(row).toMatchObject({ customer_id: "2a915efa-4b04-4195-8e99-91560db330ca", ended_at: "2025-03-01T09:00:00.001Z" });
    expect(row.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(session.endedAt).toBe("2025-03-01T09:00:00.000Z");
  });

  it("normalises the ids inside a running timer state", () => {
    const state = { kind: "running", customerId: "customer-abc-123", clientCreatedId: "session-a-1", startedAt: PUSHED_AT, description: "", hourlyRateSnapshot: 1, currencySnapshot: "EUR" };
    const row = buildRow(queued({ recordType: "activeTimerState", payload: { ownerUserId: "u1", state, updatedAt: PUSHED_AT } as never }), now);
    expect(row).toEqual({
      owner_user_id: "u1",
      state: { ...state, customerId: "2a915efa-4b04-4195-8e99-91560db330ca", clientCreatedId: normaliseLegacyId("session-a-1") },
      updated_at: PUSHED_AT,
    });
    expect(state.customerId).toBe("customer-abc-123");
  });

  it.each([
    ["without a deletion time, the time of the push", null, PUSHED_AT],
    ["with one, that time", "2025-03-02T00:00:00.000Z", "2025-03-02T00:00:00.000Z"],
  ])("dates a delete %s", (_case, deletedAt, expected) => {
    const row = buildRow(queued({ operation: "delete", recordId: "customer-abc-123", recordType: "customer", payload: testCustomer({ id: "other", deletedAt }) }), now);
    expect(row).toMatchObject({ id: "2a915efa-4b04-4195-8e99-91560db330ca", deleted_at: expected });
  });
});
