import "fake-indexeddb/auto";
import { deleteDB, openDB } from "idb";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fnv1a32 } from "./auth/storageKey";
import { DEFAULT_TIMER_PREFERENCES, newQueuedOperation, type Customer, type QueuedOperation, type Session } from "./records";
import { appDb, appDbName, createLocalStore, openAppDb, RecordChangedError, type AppDatabase, type LocalStore, type StoreCommit } from "./store";
import { testCustomer, testSession } from "./testRecords";

let databaseCount = 0;
let store: LocalStore;
let events: EventTarget;
let fired: string[];
let database: Promise<AppDatabase>;

function freshStore(name = `store-test-${++databaseCount}`) {
  events = new EventTarget();
  fired = [];
  for (const type of ["bw-sync-queue-changed", "bw-timer-preferences-changed"]) {
    events.addEventListener(type, () => fired.push(type));
  }
  database = openAppDb(name);
  return createLocalStore({ database: () => database, events, now: () => "2025-03-05T12:00:00.000Z" });
}

function entry(id: string, ownerUserId: string, createdAt: string): QueuedOperation {
  const customer = testCustomer({ id: `c-${id}`, ownerUserId });
  return newQueuedOperation({
    id,
    ownerUserId,
    operation: "update",
    recordType: "customer",
    recordId: customer.id,
    payload: customer,
    at: createdAt,
  });
}

beforeEach(() => {
  store = freshStore();
});

describe("local store", () => {
  it("names the database after the backend", () => {
    expect(appDbName()).toBe(`brakwell-time-tracker:${fnv1a32("local").toString(36)}`);
  });

  it("opens the page database again after a failed open", async () => {
    (await openDB(appDbName(), 40)).close(); // a newer build's database
    await expect(appDb.open()).rejects.toMatchObject({ name: "VersionError" });
    await deleteDB(appDbName());
    const db = await appDb.open();
    expect(db.version).toBe(30);
    expect(await appDb.open()).toBe(db);
    db.close();
  });

  it("gives way to another page's upgrade and opens the database again on the next operation", async () => {
    vi.resetModules(); // a fresh page
    const page = await import("./store");
    await deleteDB(appDbName());
    const held = await page.appDb.open();
    const upgraded = await openDB(appDbName(), 40); // hangs while the page keeps its connection open
    upgraded.close();
    await expect(page.listCustomers()).rejects.toMatchObject({ name: "VersionError" });
    await deleteDB(appDbName());
    expect(await page.listCustomers()).toEqual([]);
    expect(await page.appDb.open()).not.toBe(held);
  });

  it("keeps one timer state per owner, idle when none was saved", async () => {
    const running = {
      kind: "running" as const,
      customerId: "c1",
      startedAt: "2025-03-01T09:00:00.000Z",
      description: "",
      hourlyRateSnapshot: 80,
      currencySnapshot: "EUR",
      clientCreatedId: "t1",
    };
    expect(await store.getTimerState("u1")).toEqual({ kind: "idle" });
    await store.saveTimerState(running, "u1", "2025-03-01T09:00:00.000Z");
    await store.saveTimerState({ kind: "idle" });
    expect(await store.getTimerState("u1")).toEqual(running);
    expect(await store.getTimerState("u2")).toEqual({ kind: "idle" });
    expect(await store.getTimerState()).toEqual({ kind: "idle" });
  });

  it("saves the cloud's timer row only while no change of that timer is queued", async () => {
    const remote = { kind: "idle" as const };
    const local = { kind: "paused" as const, customerId: "c1", startedAt: "2025-03-01T09:00:00.000Z", pausedAt: "2025-03-01T09:30:00.000Z", elapsedMs: 1_800_000, description: "", hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: "t1" };
    const change: StoreCommit = {
      timerStates: [{ owner: "u1", state: local, updatedAt: "2025-03-01T09:30:00.000Z" }],
      operations: [newQueuedOperation({ id: "q1", ownerUserId: "u1", operation: "update", recordType: "activeTimerState", recordId: "u1", payload: { ownerUserId: "u1", state: local, updatedAt: "2025-03-01T09:30:00.000Z" }, at: "2025-03-01T09:30:00.000Z" })],
    };
    // A change committed while the row is being saved is never overwritten by it.
    const saving = store.saveRemoteTimerState({ ownerUserId: "u1", state: remote, updatedAt: "2025-03-01T09:00:00.000Z" }, "u1");
    await store.commit(change);
    expect(await saving).toEqual({ saved: true, savedSession: null });
    expect(await store.getTimerState("u1")).toEqual(local);
    // While that change waits in the queue, the row is not saved; another owner's row is.
    expect(await store.saveRemoteTimerState({ ownerUserId: "u1", state: remote, updatedAt: "2025-03-01T09:40:00.000Z" }, "u1")).toMatchObject({ saved: false });
    expect(await store.saveRemoteTimerState({ ownerUserId: "u2", state: local, updatedAt: "2025-03-01T09:40:00.000Z" }, "u2")).toMatchObject({ saved: true });
    expect([await store.getTimerState("u1"), await store.getTimerState("u2")]).toEqual([local, local]);
  });

  it("lists sessions newest start first, scoped to the owner", async () => {
    await store.saveSessionLocal(testSession({ id: "a", startedAt: "2025-03-01T20:00:00.000Z" }));
    await store.saveSessionLocal(testSession({ id: "b", startedAt: "2025-03-02T08:00:00.000Z" }));
    await store.saveSessionLocal(testSession({ id: "c", ownerUserId: "u2", startedAt: "2025-03-03T08:00:00.000Z" }));
    expect((await store.listSessions("u1")).map((s) => s.id)).toEqual(["b", "a"]);
    expect((await store.listSessions()).map((s) => s.id)).toEqual(["c", "b", "a"]);
    expect((await store.listSessions("")).map((s) => s.id)).toEqual(["c", "b", "a"]);
  });

  it("lists customers in id order and replaces a record with the same id", async () => {
    await store.saveCustomerLocal(testCustomer({ id: "b" }));
    await store.saveCustomerLocal(testCustomer({ id: "a", name: "First" }));
    await store.saveCustomerLocal(testCustomer({ id: "a", name: "Renamed" }));
    await store.saveCustomerLocal(testCustomer({ id: "c", ownerUserId: "u2" }));
    expect((await store.listCustomers("u1")).map((c) => [c.id, c.name])).toEqual([
      ["a", "Renamed"],
      ["b", "Acme"],
    ]);
    expect(await store.listCustomers()).toHaveLength(3);
  });

  it("lists the queue oldest first, equal instants in id order, and announces each entry", async () => {
    await store.enqueueOperation(entry("q3", "u1", "2025-03-01T10:00:00.000Z"));
    await store.enqueueOperation(entry("q2", "u1", "2025-03-01T10:00:00.000Z"));
    await store.enqueueOperation(entry("q1", "u1", "2025-03-01T11:00:00.000Z"));
    await store.enqueueOperation(entry("q0", "u2", "2025-03-01T09:00:00.000Z"));
    expect(fired).toEqual(Array(4).fill("bw-sync-queue-changed"));
    expect((await store.listQueuedOperations("u1")).map((e) => e.id)).toEqual(["q2", "q3", "q1"]);
    expect((await store.listQueuedOperations("")).map((e) => e.id)).toEqual(["q0", "q2", "q3", "q1"]);
  });

  it("marks failed pushes on the entry and removes entries silently", async () => {
    await store.enqueueOperation(entry("q1", "u1", "2025-03-01T10:00:00.000Z"));
    fired = [];
    await store.markQueuedOperationFailed("q1", "offline");
    await store.markQueuedOperationFailed("q1", "timeout");
    await store.markQueuedOperationFailed("missing", "ignored");
    expect(await store.listQueuedOperations("u1")).toMatchObject([
      { id: "q1", retryCount: 2, lastError: "timeout", createdAt: "2025-03-01T10:00:00.000Z", updatedAt: "2025-03-05T12:00:00.000Z" },
    ]);
    await store.removeQueuedOperation("missing");
    await store.removeQueuedOperation("q1");
    expect(await store.listQueuedOperations()).toEqual([]);
    expect(fired).toEqual([]);
  });

  it("completes timer preferences on the way in and out", async () => {
    expect(await store.getTimerPreferences()).toEqual(DEFAULT_TIMER_PREFERENCES);
    await store.saveTimerPreferences({ idleThresholdMinutes: 5 });
    expect(fired).toEqual(["bw-timer-preferences-changed"]);
    const completed = { ...DEFAULT_TIMER_PREFERENCES, idleThresholdMinutes: 5 };
    expect(await (await database).get("timerPreferences", "timer")).toEqual({
      id: "timer",
      preferences: completed,
      updatedAt: "2025-03-05T12:00:00.000Z",
    });
    expect(await store.getTimerPreferences()).toEqual(completed);
  });

  it("applies each preferences change to what is stored, so changes begun together all land", async () => {
    await store.saveTimerPreferences({ shortcutToggleTimer: "Ctrl+Alt+T" });
    const other = createLocalStore({ database: () => database, events: new EventTarget() }); // another page
    fired = [];
    const answers = await Promise.all([
      store.updateTimerPreferences((current) => ({ ...current, idleThresholdMinutes: current.idleThresholdMinutes + 1 })),
      other.updateTimerPreferences((current) => ({ ...current, idleThresholdMinutes: current.idleThresholdMinutes + 1 })),
      store.updateTimerPreferences((current) => ({ ...current, idleSignals: { ...current.idleSignals, sleep: false } })),
    ]);
    const expected = { ...DEFAULT_TIMER_PREFERENCES, shortcutToggleTimer: "Ctrl+Alt+T", idleThresholdMinutes: 12, idleSignals: { ...DEFAULT_TIMER_PREFERENCES.idleSignals, sleep: false } };
    expect(answers[2]).toEqual(expected);
    expect(await store.getTimerPreferences()).toEqual(expected);
    expect(fired).toEqual(["bw-timer-preferences-changed", "bw-timer-preferences-changed"]);
  });

  it.each<[string, (session: Session, queued: QueuedOperation) => StoreCommit, string]>([
    ["an entry that cannot be stored", (session, queued) => ({ sessions: [session], operations: [{ ...queued, lastError: (() => "x") as unknown as string }] }), "DataCloneError"],
    ["a record without an id", (session, queued) => ({ sessions: [session, { ...session, id: undefined as unknown as string }], operations: [queued] }), "DataError"],
  ])("commits nothing and announces nothing when %s aborts the transaction", async (_case, change, errorName) => {
    await store.enqueueOperation(entry("q1", "u1", "2025-03-01T10:00:00.000Z"));
    fired = [];
    const session = testSession({ id: "new" });
    const queued = { ...entry("q2", "u1", "2025-03-01T11:00:00.000Z"), recordType: "session" as const, recordId: "new", payload: session };
    const committing = store.commit(change(session, queued));
    await expect(committing).rejects.toMatchObject({ name: errorName });
    expect(fired).toEqual([]);
    expect(await store.listSessions()).toEqual([]);
    expect((await store.listQueuedOperations()).map((e) => e.id)).toEqual(["q1"]);
  });

  it("commits records, timer rows and entries together and announces the queue once", async () => {
    const session = testSession({ id: "s" });
    await store.commit({
      customers: [testCustomer({ id: "c" })],
      sessions: [session],
      timerStates: [{ owner: "u1", state: { kind: "idle" }, updatedAt: "2025-03-01T10:00:00.000Z" }],
      operations: [entry("q1", "u1", "2025-03-01T10:00:00.000Z"), entry("q2", "u1", "2025-03-01T10:00:00.000Z")],
    });
    expect(fired).toEqual(["bw-sync-queue-changed"]);
    await store.commit({ customers: [testCustomer({ id: "d" })] });
    expect(fired).toEqual(["bw-sync-queue-changed"]);
    expect((await store.listCustomers()).map((c) => c.id)).toEqual(["c", "d"]);
    expect(await store.listQueuedOperations()).toHaveLength(2);
  });

  // Another device's change arrives by a pull; the same version may come back with its time in another form.
  it.each<[string, boolean, Partial<Session> | null]>([
    ["still stored as expected", true, {}],
    ["pulled back with the same instant written with an offset", true, { updatedAt: "2025-03-02T10:00:00.000+00:00" }],
    ["changed since", false, { updatedAt: "2025-03-02T10:00:05.000Z", description: "Edited elsewhere" }],
    ["not stored at all", false, null],
  ])("a commit made against a record %s: written %s", async (_case, written, stored) => {
    const expected = testSession({ id: "s", updatedAt: "2025-03-02T10:00:00.000Z", deletedAt: "2025-03-02T10:00:00.000Z" });
    if (stored) await store.commit({ sessions: [{ ...expected, ...stored }] });
    fired = [];
    const restored = { ...expected, deletedAt: null, updatedAt: "2025-03-02T10:00:07.000Z" };
    const queued = { ...entry("q1", "u1", restored.updatedAt), recordType: "session" as const, recordId: "s", payload: restored };
    const committing = store.commit({ sessions: [restored], operations: [queued], unchangedSince: { sessions: [expected] } });
    if (written) {
      await committing;
      expect(await store.listSessions()).toEqual([restored]);
      expect(await store.listQueuedOperations()).toEqual([queued]);
      expect(fired).toEqual(["bw-sync-queue-changed"]);
      return;
    }
    await expect(committing).rejects.toBeInstanceOf(RecordChangedError);
    expect(await store.listSessions()).toEqual(stored ? [{ ...expected, ...stored }] : []);
    expect(await store.listQueuedOperations()).toEqual([]);
    expect(fired).toEqual([]);
  });

  it("lets the user's change through during a long pull's writes, and keeps it over the pulled copy", async () => {
    const pulled = Array.from({ length: 600 }, (_, n) => testSession({ id: `s-${String(n).padStart(3, "0")}`, ownerUserId: "u1" }));
    const edited = { ...pulled[550], description: "Edited here", updatedAt: "2025-03-05T12:00:00.000Z" };
    const landed: string[] = [];
    const pulling = store.savePulledRecords("u1", { sessions: pulled }).then(() => landed.push("pull"));
    const editing = store
      .commit({ sessions: [edited], operations: [{ ...entry("q1", "u1", edited.updatedAt), recordType: "session", recordId: edited.id, payload: edited }] })
      .then(() => landed.push("edit"));
    await Promise.all([pulling, editing]);
    expect(landed).toEqual(["edit", "pull"]);
    const stored = await store.listSessions("u1");
    expect(stored).toHaveLength(600);
    expect(stored.find((session) => session.id === edited.id)).toEqual(edited);
  });

  it("says when the commits begun so far are done, a failed one included", async () => {
    const done: string[] = [];
    void store.commit({ customers: [testCustomer({ id: "a" })] }).then(() => done.push("a"));
    void store.commit({ customers: [testCustomer({ id: undefined as unknown as string })] }).catch(() => done.push("refused"));
    await store.whenWritten();
    expect(done.sort()).toEqual(["a", "refused"]);
    expect((await store.listCustomers()).map((c) => c.id)).toEqual(["a"]);
    await store.whenWritten();
  });

  it.each([
    ["a change of the preferences", () => store.updateTimerPreferences((stored) => ({ ...stored, idleSignals: { ...stored.idleSignals, inputIdle: false } }))],
    ["a save of the preferences", () => store.saveTimerPreferences({ ...DEFAULT_TIMER_PREFERENCES, idleSignals: { ...DEFAULT_TIMER_PREFERENCES.idleSignals, inputIdle: false } })],
  ])("counts %s among the writes to wait for", async (_, save) => {
    let saved = false;
    void save().then(() => (saved = true));
    await store.whenWritten();
    expect(saved).toBe(true);
    expect((await store.getTimerPreferences()).idleSignals.inputIdle).toBe(false);
  });
});

describe("database upgrades", () => {
  const customer: Customer = testCustomer({ id: "c1" });
  const session: Session = testSession({ id: "s1" });
  const queued = entry("q1", "u1", "2025-03-01T10:00:00.000Z");
  const timerRow = { id: "active:u1", ownerUserId: "u1", state: { kind: "idle" }, updatedAt: "2025-03-01T10:00:00.000Z" };

  // The layouts that databases of earlier stored versions hold.
  const earlierLayouts: Record<number, Record<string, string[]>> = {
    10: {
      customers: ["ownerUserId", "isActive", "isPinned", "deletedAt", "updatedAt"],
      sessions: ["ownerUserId", "customerId", "startedAt", "endedAt", "deletedAt", "updatedAt"],
      timerState: ["updatedAt"],
      syncQueue: ["recordType", "recordId", "createdAt", "updatedAt"],
    },
    20: {
      customers: ["ownerUserId", "isActive", "isPinned", "deletedAt", "updatedAt"],
      sessions: ["ownerUserId", "customerId", "startedAt", "endedAt", "deletedAt", "updatedAt"],
      timerState: ["ownerUserId", "updatedAt"],
      syncQueue: ["ownerUserId", "recordType", "recordId", "createdAt", "updatedAt"],
    },
  };

  it.each([10, 20])("opens a database of stored version %i with every record intact", async (version) => {
    const name = `upgrade-test-${version}`;
    const earlier = await openDB(name, version, {
      upgrade(db) {
        for (const [storeName, indexNames] of Object.entries(earlierLayouts[version])) {
          const objectStore = db.createObjectStore(storeName, { keyPath: "id" });
          for (const indexName of indexNames) objectStore.createIndex(indexName, indexName);
        }
      },
    });
    await earlier.put("customers", customer);
    await earlier.put("sessions", session);
    await earlier.put("syncQueue", queued);
    await earlier.put("timerState", timerRow);
    earlier.close();

    const db = await openAppDb(name);
    expect(db.version).toBe(30);
    expect([...db.objectStoreNames]).toEqual(["customers", "sessions", "syncQueue", "timerPreferences", "timerState"]);
    expect([...db.transaction("timerState").store.indexNames]).toEqual(["ownerUserId", "updatedAt"]);
    expect([...db.transaction("syncQueue").store.indexNames]).toEqual([
      "createdAt",
      "ownerUserId",
      "recordId",
      "recordType",
      "updatedAt",
    ]);
    expect([...db.transaction("timerPreferences").store.indexNames]).toEqual(["updatedAt"]);

    const upgraded = createLocalStore({ database: async () => db, events: new EventTarget() });
    expect(await upgraded.listCustomers("u1")).toEqual([customer]);
    expect(await upgraded.listSessions("u1")).toEqual([session]);
    expect(await upgraded.listQueuedOperations("u1")).toEqual([queued]);
    expect(await db.get("timerState", "active:u1")).toEqual(timerRow);
    expect(await upgraded.getTimerPreferences()).toEqual(DEFAULT_TIMER_PREFERENCES);
    db.close();
  });
});
