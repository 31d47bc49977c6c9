import { describe, expect, it, vi } from "vitest";
import { changeMessages, savedMessage, spokenLength, undoMessage } from "./feedback";
import type { UndoableChange } from "./recordMutations";
import { RecordChangedError } from "./store";
import { testCustomer, testSession } from "./testRecords";

describe("what a stop says", () => {
  it.each([
    [0, "0 s"],
    [59_999, "59 s"],
    [60_000, "1 min"],
    [20 * 60_000 + 59_999, "20 min"],
    [3_600_000, "1 h"],
    [80 * 60_000 + 30_000, "1 h 20 min"],
    [26 * 3_600_000 + 5 * 60_000, "26 h 5 min"],
    [-5000, "0 s"],
  ])("%i ms worked reads %s", (ms, spoken) => {
    expect(spokenLength(ms)).toBe(spoken);
  });

  it.each([
    // Times with an offset: the worked time is between the instants, not the texts.
    ["2025-03-01T10:00:00+02:00", "2025-03-01T09:20:00Z", "Blue Yonder", "Saved 1 h 20 min to Blue Yonder"],
    ["2025-03-01T09:00:00.000Z", "2025-03-01T09:00:00.001Z", "Acme", "Saved 0 s to Acme"],
    ["2025-03-01T09:00:00.000Z", "2025-03-01T09:45:00.000Z", undefined, "Saved 45 min"],
  ])("a session from %s to %s for %s: %s", (startedAt, endedAt, name, message) => {
    expect(savedMessage(testSession({ startedAt, endedAt }), name)).toBe(message);
  });
});

describe("what a delete or an archive and its undo say", () => {
  const session = testSession();
  const customer = testCustomer({ name: "Blue Yonder" });
  const deleted: UndoableChange = { recordType: "session", before: session, after: { ...session, deletedAt: "2025-03-02T00:00:00.000Z" } };
  const archived: UndoableChange = { recordType: "customer", before: customer, after: { ...customer, isActive: false } };

  it.each([
    ["a session's delete", deleted, { done: "Session deleted", undone: "Session restored", refused: "Not undone: the session has changed since" }],
    ["a customer's archive", archived, { done: "Blue Yonder archived", undone: "Blue Yonder restored", refused: "Not undone: Blue Yonder has changed since" }],
  ])("%s", (_case, change, messages) => {
    expect(changeMessages(change)).toEqual(messages);
  });

  it.each([
    ["done", async () => {}, "Blue Yonder restored"],
    ["refused for a newer change", async () => Promise.reject(new RecordChangedError("c1")), "Not undone: Blue Yonder has changed since"],
    ["failed in storage", async () => Promise.reject(new Error("quota exceeded")), "Could not undo the change"],
  ])("an undo %s says so", async (_case, undo, message) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const taken = vi.fn(undo);
    expect(await undoMessage(archived, taken)).toBe(message);
    expect(taken).toHaveBeenCalledWith(archived);
    expect(log.mock.calls.length).toBe(message.startsWith("Could not") ? 1 : 0);
    log.mockRestore();
  });
});
