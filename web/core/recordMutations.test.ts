import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { IDLE_TIMER_STATE, type Customer, type QueuedOperation, type Session } from "./records";
import { createLocalStore, openAppDb, RecordChangedError, type StoreCommit } from "./store";
import { createRecordMutations, type RecordMutationOptions, type UndoableChange } from "./recordMutations";
import { testCustomer, testRunningTimer, testSession } from "./testRecords";

const T = "2025-03-05T12:00:00.000Z";
let commits: StoreCommit[];
let failWrites: boolean;
let ids: number;

const store: RecordMutationOptions["store"] = {
  async commit(change) {
    if (failWrites) throw new Error("quota exceeded");
    commits.push(change);
  },
};

const mutations = createRecordMutations({ ownerUserId: "u1", store, now: () => T, newId: () => `id-${++ids}` });
const acme = testCustomer({ id: "c1", hourlyRate: 80, currency: "EUR" });
const globex = testCustomer({ id: "c2", name: "Globex", hourlyRate: 120, currency: "USD" });

/** The one record and the one queue entry that a change must leave, in one commit. */
function writtenThenQueued() {
  expect(commits).toHaveLength(1);
  const [{ customers = [], sessions = [], timerStates = [], operations = [] }] = commits;
  const records = [...customers, ...sessions];
  expect(records).toHaveLength(1);
  expect(timerStates).toEqual([]);
  expect(operations).toHaveLength(1);
  const [record] = records;
  const [entry] = operations;
  expect(entry).toMatchObject({ payload: record, retryCount: 0, lastError: null, createdAt: T, updatedAt: T });
  return { record, entry: entry as QueuedOperation };
}

beforeEach(() => {
  commits = [];
  failWrites = false;
  ids = 0;
});

describe("customer changes", () => {
  it.each<[string, () => Promise<Customer>, Partial<QueuedOperation>, Partial<Customer>]>([
    [
      "add",
      () => mutations.onSaveCustomer({ name: "Initech", hourlyRate: 95, currency: "GBP", isPinned: true }),
      { operation: "create", recordId: "id-1", id: "id-2" },
      { id: "id-1", ownerUserId: "u1", name: "Initech", isActive: true, isPinned: true, deletedAt: null, createdAt: T },
    ],
    [
      "edit",
      () => mutations.onUpdateCustomer({ ...acme, isActive: false }, { name: "Acme Ltd", hourlyRate: 90, currency: "EUR", isPinned: false }),
      { operation: "update", recordId: "c1" },
      { name: "Acme Ltd", hourlyRate: 90, isActive: true, createdAt: acme.createdAt },
    ],
    ["pin", () => mutations.onTogglePinned(acme), { operation: "update" }, { isPinned: true }],
    [
      "archive",
      () => mutations.onArchiveCustomer(acme),
      { operation: "delete" },
      { isActive: false, deletedAt: T, updatedAt: T },
    ],
    [
      "restore",
      () => mutations.onRestoreCustomer({ ...acme, isActive: false, deletedAt: "2025-03-02T00:00:00.000Z" }),
      { operation: "update" },
      { isActive: true, deletedAt: null },
    ],
  ])("%s writes the customer, then queues it for the signed-in user", async (_name, change, queued, written) => {
    const returned = await change();
    const { record, entry } = writtenThenQueued();
    expect(record).toEqual(returned);
    expect(record).toMatchObject({ ...written, updatedAt: T });
    expect(entry).toMatchObject({ ownerUserId: "u1", recordType: "customer", ...queued });
  });

  it("queues nothing when the write fails", async () => {
    failWrites = true;
    await expect(mutations.onTogglePinned(acme)).rejects.toThrow("quota exceeded");
    expect(commits).toEqual([]);
  });
});

describe("session changes", () => {
  const form = { customerId: "c1", startedAt: "2025-03-05T09:00:00.000Z", endedAt: "2025-03-05T10:30:00.000Z", description: "  review  " };

  it("adds a manual session with the customer's current rate and two fresh ids", async () => {
    const result = await mutations.onSubmitManualSession(form, [acme, globex]);
    const { record, entry } = writtenThenQueued();
    expect(result).toEqual({ status: "saved", session: record });
    expect(record).toEqual({
      id: "id-1",
      ownerUserId: "u1",
      customerId: "c1",
      startedAt: form.startedAt,
      endedAt: form.endedAt,
      description: "review",
      source: "manual",
      hourlyRateSnapshot: 80,
      currencySnapshot: "EUR",
      clientCreatedId: "id-2",
      createdAt: T,
      updatedAt: T,
      deletedAt: null,
    });
    expect(entry).toMatchObject({ id: "id-3", operation: "create", recordType: "session", recordId: "id-1", ownerUserId: "u1" });
  });

  it.each([
    ["an end equal to the start", { endedAt: form.startedAt }, "Session end must be after start"],
    ["an end before the start", { endedAt: "2025-03-05T08:00:00.000Z" }, "Session end must be after start"],
    ["an unreadable start", { startedAt: "" }, "Invalid date-time"],
  ])("refuses a manual session with %s and writes nothing", async (_name, change, message) => {
    expect(await mutations.onSubmitManualSession({ ...form, ...change }, [acme])).toEqual({ status: "invalid", message });
    expect(commits).toEqual([]);
  });

  it("does nothing for a customer that is not loaded", async () => {
    expect(await mutations.onSubmitManualSession({ ...form, customerId: "gone" }, [acme])).toEqual({ status: "unknown-customer" });
    const session = testSession({ ownerUserId: "u9" });
    expect(await mutations.onSubmitSessionEdit(session, { ...form, customerId: "gone" }, [acme])).toEqual({
      status: "unknown-customer",
    });
    expect(commits).toEqual([]);
  });

  it("keeps the snapshots of an edited session whose customer stays, and queues it for the session's owner", async () => {
    const session = testSession({ ownerUserId: "u9", hourlyRateSnapshot: 60, currencySnapshot: "CHF", source: "timer" });
    await mutations.onSubmitSessionEdit(session, { ...form, description: "edited" }, [acme]);
    const { record, entry } = writtenThenQueued();
    expect(record).toEqual({
      ...session,
      startedAt: form.startedAt,
      endedAt: form.endedAt,
      description: "edited",
      updatedAt: T,
    });
    expect(entry).toMatchObject({ operation: "update", recordId: session.id, ownerUserId: "u9" });
  });

  it("takes the new customer's rate and currency when the customer changes", async () => {
    await mutations.onSubmitSessionEdit(testSession({ hourlyRateSnapshot: 60 }), { ...form, customerId: "c2" }, [acme, globex]);
    expect(writtenThenQueued().record).toMatchObject({ customerId: "c2", hourlyRateSnapshot: 120, currencySnapshot: "USD" });
  });

  it("gives a stored currency that is no three-letter code way to the customer's current one, keeping the rate", async () => {
    const session = testSession({ hourlyRateSnapshot: 60, currencySnapshot: "EU" });
    expect(await mutations.onSubmitSessionEdit(session, { ...form, description: "mended" }, [acme])).toMatchObject({ status: "saved" });
    expect(writtenThenQueued().record).toMatchObject({ description: "mended", hourlyRateSnapshot: 60, currencySnapshot: "EUR" });
  });

  it("refuses an edit that breaks a rule", async () => {
    const result = await mutations.onSubmitSessionEdit(testSession(), { ...form, endedAt: form.startedAt }, [acme]);
    expect(result).toEqual({ status: "invalid", message: "Session end must be after start" });
    expect(commits).toEqual([]);
  });

  it("deletes by marking the session and queueing the whole record", async () => {
    const session = testSession({ ownerUserId: "u9" });
    await mutations.onDelete(session);
    const { record, entry } = writtenThenQueued();
    expect(record).toEqual({ ...session, deletedAt: T, updatedAt: T });
    expect(entry).toMatchObject({ operation: "delete", recordType: "session", ownerUserId: "u9" });
  });
});

describe("overlap guard", () => {
  const form = { customerId: "c1", startedAt: "2025-03-05T09:00:00.000Z", endedAt: "2025-03-05T10:30:00.000Z", description: "" };
  const earlier = testSession({ id: "earlier", startedAt: "2025-03-05T08:00:00.000Z", endedAt: "2025-03-05T09:30:00.000Z" });
  const guard = (fields = {}) => ({ sessions: [earlier], timer: IDLE_TIMER_STATE, nowMs: Date.parse(T), ...fields });

  it("holds back an overlapping manual session, writing nothing, and names what it overlaps", async () => {
    expect(await mutations.onSubmitManualSession(form, [acme], guard())).toEqual({
      status: "overlap",
      overlaps: [{ kind: "session", session: earlier }],
      canTrim: true,
    });
    expect(commits).toEqual([]);
  });

  it("trims the other session in the same commit, each queued on its own", async () => {
    const result = await mutations.onSubmitManualSession(form, [acme], guard({ resolution: "trim" }));
    expect(result.status).toBe("saved");
    expect(commits).toHaveLength(1);
    const [{ sessions = [], operations = [] }] = commits;
    expect(sessions).toEqual([{ ...earlier, endedAt: form.startedAt, updatedAt: T }, expect.objectContaining({ id: "id-1" })]);
    expect(operations.map((entry) => [entry.operation, entry.recordId])).toEqual([
      ["update", "earlier"],
      ["create", "id-1"],
    ]);
  });

  it("saves anyway without touching the other session", async () => {
    await mutations.onSubmitManualSession(form, [acme], guard({ resolution: "keep" }));
    expect(writtenThenQueued().record).toMatchObject({ startedAt: form.startedAt, endedAt: form.endedAt });
  });

  it("never trims the running timer; an edit is not held back by its own old times", async () => {
    const running = guard({ sessions: [], timer: testRunningTimer({ startedAt: "2025-03-05T10:00:00.000Z" }), resolution: "trim" });
    expect(await mutations.onSubmitManualSession(form, [acme], running)).toMatchObject({ status: "overlap", canTrim: false });
    expect(commits).toEqual([]);
    const edited = await mutations.onSubmitSessionEdit(earlier, { ...form, startedAt: "2025-03-05T08:30:00.000Z" }, [acme], guard());
    expect(edited.status).toBe("saved");
  });
});

describe("undoing a delete or an archive", () => {
  const session = testSession({ id: "s1", ownerUserId: "u9", description: "Kick-off", updatedAt: "2025-03-01T10:00:00.000Z" });
  const customer = testCustomer({ id: "c1", name: "Blue Yonder", isPinned: true, updatedAt: "2025-03-01T08:00:00.000Z" });

  it.each<[string, () => Promise<UndoableChange>, Partial<QueuedOperation>]>([
    [
      "a session's delete",
      async () => ({ recordType: "session", before: session, after: await mutations.onDelete(session) }),
      { operation: "update", recordType: "session", recordId: "s1", ownerUserId: "u9" },
    ],
    [
      "a customer's archive",
      async () => ({ recordType: "customer", before: customer, after: await mutations.onArchiveCustomer(customer) }),
      { operation: "update", recordType: "customer", recordId: "c1", ownerUserId: "u1" },
    ],
  ])("%s writes the record as it was with a new update time, queued as an update, against the version the change left", async (_case, change, queued) => {
    const taken = await change();
    commits = [];
    const restored = await mutations.undo(taken);
    const { record, entry } = writtenThenQueued();
    expect(record).toEqual({ ...taken.before, updatedAt: T });
    expect(restored).toEqual(record);
    expect(entry).toMatchObject(queued);
    expect(commits[0].unchangedSince).toEqual(taken.recordType === "session" ? { sessions: [taken.after] } : { customers: [taken.after] });
  });
});

describe("undo through the page's store", () => {
  let databases = 0;
  let now: string;
  const owner = "u1";

  function pageStore() {
    const database = openAppDb(`undo-test-${++databases}`);
    const local = createLocalStore({ database: () => database, events: new EventTarget() });
    return { local, changes: createRecordMutations({ ownerUserId: owner, store: local, now: () => now, newId: () => `q-${++ids}` }) };
  }

  const session = testSession({ id: "s1", ownerUserId: owner, description: "Kick-off", updatedAt: "2025-03-01T10:00:00.000Z" });
  const customer = testCustomer({ id: "c1", ownerUserId: owner, name: "Blue Yonder", updatedAt: "2025-03-01T08:00:00.000Z" });

  // What reaches this device between the change and its undo: the cloud's copy of that change as
  // a pull brings it back, or a newer change made elsewhere.
  it.each<[string, "session" | "customer", boolean, (deleted: Session | Customer) => Partial<Session & Customer> | null]>([
    ["nothing", "session", true, () => null],
    ["the delete pulled back, its time written with an offset", "session", true, (deleted) => ({ updatedAt: deleted.updatedAt.replace("Z", "+00:00") })],
    ["an edit from another device", "session", false, () => ({ description: "Edited elsewhere", updatedAt: "2025-03-05T12:00:03.000Z" })],
    ["nothing", "customer", true, () => null],
    ["a rename and restore from another device", "customer", false, () => ({ name: "Blue Yonder Ltd", isActive: true, deletedAt: null, updatedAt: "2025-03-05T12:00:03.000Z" })],
  ])("after %s, the undo of a %s's change is written and queued: %s", async (_case, recordType, undone, arrived) => {
    const { local, changes } = pageStore();
    now = "2025-03-05T12:00:00.000Z";
    await local.commit(recordType === "session" ? { sessions: [session] } : { customers: [customer] });
    const change: UndoableChange =
      recordType === "session"
        ? { recordType, before: session, after: await changes.onDelete(session) }
        : { recordType, before: customer, after: await changes.onArchiveCustomer(customer) };
    // The change itself was pushed and left the queue before any pull came back.
    await local.removeQueuedOperations((await local.listQueuedOperations(owner)).map((entry) => entry.id));
    const pulled = arrived(change.after);
    if (pulled) {
      await local.savePulledRecords(owner, recordType === "session" ? { sessions: [{ ...change.after, ...pulled } as Session] } : { customers: [{ ...change.after, ...pulled } as Customer] });
    }
    const stored = async () => (recordType === "session" ? local.listSessions(owner) : local.listCustomers(owner));
    const beforeUndo = await stored();

    now = "2025-03-05T12:00:06.000Z";
    const undoing = changes.undo(change);
    if (!undone) {
      await expect(undoing).rejects.toBeInstanceOf(RecordChangedError);
      expect(await stored()).toEqual(beforeUndo);
      expect(await local.listQueuedOperations(owner)).toEqual([]);
      return;
    }
    await undoing;
    const restored = { ...change.before, updatedAt: now };
    expect(await stored()).toEqual([restored]);
    expect(await local.listQueuedOperations(owner)).toMatchObject([{ operation: "update", recordType, recordId: change.before.id, payload: restored }]);
  });
});
