import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newQueuedOperation, type QueuedOperation, type TimerState } from "../records";
import { createLocalStore, openAppDb, type LocalStore } from "../store";
import { testCustomer, testSession } from "../testRecords";
import { sessionFromRow } from "./pull";
import { PRIMARY_KEY_OF, type CloudRow, type CloudTable } from "./rows";
import { createSyncController, type BackendError, type SyncBackend, type SyncControllerOptions, type SyncStore } from "./syncController";

const OWNER = "u1";
const T = "2025-03-05T12:00:00.000Z";

type Refusal = { error: BackendError; status: number } | "throw";

interface FakeCloud {
  tables: Record<CloudTable, Map<string, CloudRow>>;
  pushed: [CloudTable, CloudRow][];
  /** The rows of each upsert request, as sent. */
  requests: [CloudTable, number][];
  reads: CloudTable[];
  /** The offset of each read, by table. */
  offsets: [CloudTable, number][];
  /** The most rows one read answers, as a hosted service caps them. */
  maxRows?: number;
  /** Whether reads tell the total; some clouds do not. */
  counts: boolean;
  /** Runs before each read answers. */
  beforeRead?: (table: CloudTable, offset: number) => Promise<void> | void;
  refuse?: (table: CloudTable, row: CloudRow) => Refusal | undefined;
  /** Holds each upsert until the test lets it go. */
  gate?: Promise<void>;
  handlers?: { onChange: () => void; onJoined: () => void };
  put(table: CloudTable, row: CloudRow): void;
  backend: SyncBackend;
}

/** The owner's cloud tables in memory, with refusals on demand. */
function fakeCloud(): FakeCloud {
  const tables: FakeCloud["tables"] = { customers: new Map(), sessions: new Map(), active_timer_states: new Map() };
  const key = (table: CloudTable, row: CloudRow) => String(row[PRIMARY_KEY_OF[table]]);
  const cloud: FakeCloud = {
    tables,
    pushed: [],
    requests: [],
    reads: [],
    offsets: [],
    counts: true,
    put: (table, row) => void tables[table].set(key(table, row), row),
    backend: {
      async upsert(table, rows) {
        await cloud.gate;
        cloud.requests.push([table, rows.length]);
        // All rows or none, as the cloud writes a request in one transaction.
        for (const row of rows) {
          const refusal = cloud.refuse?.(table, row);
          if (refusal === "throw") throw new TypeError("Failed to fetch");
          if (refusal) return refusal;
        }
        for (const row of rows) {
          cloud.pushed.push([table, row]);
          cloud.put(table, { ...tables[table].get(key(table, row)), ...row });
        }
        return { error: null, status: 201 };
      },
      async select(table, owner, { offset, limit, count }) {
        cloud.reads.push(table);
        cloud.offsets.push([table, offset]);
        await cloud.beforeRead?.(table, offset);
        const owned = [...tables[table].values()].filter((row) => row.owner_user_id === owner);
        owned.sort((a, b) => (key(table, a) < key(table, b) ? -1 : 1));
        const data = owned.slice(offset, offset + Math.min(limit, cloud.maxRows ?? Infinity));
        return { data, error: null, status: 200, total: count && cloud.counts ? owned.length : null };
      },
      subscribe(_owner, handlers) {
        cloud.handlers = handlers;
        return () => (cloud.handlers = undefined);
      },
    },
  };
  return cloud;
}

let databaseCount = 0;
let store: LocalStore;
let events: EventTarget;
let fired: string[];
let online: boolean;
let cloud: FakeCloud;

function controllerFor(options: Partial<SyncControllerOptions> = {}) {
  return createSyncController({ ownerUserId: OWNER, backend: cloud.backend, store, events, isOnline: () => online, now: () => T, pollIntervalMs: 0, ...options });
}

function queued(id: string, recordType: "customer" | "session", createdAt: string): QueuedOperation {
  const payload = recordType === "customer" ? testCustomer({ id: `c-${id}` }) : testSession({ id: `s-${id}` });
  return newQueuedOperation({ id, ownerUserId: OWNER, operation: "create", recordType, recordId: payload.id, payload, at: createdAt } as never);
}

const runningRow = (currency = "EUR") => ({
  owner_user_id: OWNER,
  state: { kind: "running", customerId: "c1", startedAt: T, description: "", hourlyRateSnapshot: 80, currencySnapshot: currency, clientCreatedId: "t1" } satisfies TimerState,
  updated_at: T,
});

beforeEach(() => {
  events = new EventTarget();
  fired = [];
  for (const type of ["bw-sync-complete", "bw-sync-queue-changed"]) events.addEventListener(type, () => fired.push(type));
  const database = openAppDb(`sync-test-${++databaseCount}`);
  store = createLocalStore({ database: () => database, events, now: () => T });
  online = true;
  cloud = fakeCloud();
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("a run", () => {
  it("stops the push at the first failure, pulls nothing, and a later run pushes both in order", async () => {
    await store.enqueueOperation(queued("A", "customer", "2025-03-01T10:00:00.000Z"));
    await store.enqueueOperation(queued("B", "session", "2025-03-01T11:00:00.000Z"));
    cloud.put("customers", { id: "remote", owner_user_id: OWNER, name: "Remote" });
    cloud.refuse = (table) => (table === "customers" ? { error: { message: "m" }, status: 503 } : undefined);
    fired = [];
    const sync = controllerFor();

    await sync.syncNow();
    expect(await store.listQueuedOperations()).toMatchObject([
      { id: "A", retryCount: 1, lastError: "m" },
      { id: "B", retryCount: 0, lastError: null },
    ]);
    expect(cloud.pushed).toEqual([]);
    expect(cloud.reads).toEqual([]);
    expect(sync.getSnapshot()).toEqual({ syncStatus: "error", blockedEntry: null });
    expect(fired).toEqual([]);

    cloud.refuse = undefined;
    await sync.syncNow();
    expect(cloud.pushed.map(([table, row]) => [table, row.id])).toEqual([["customers", "c-A"], ["sessions", "s-B"]]);
    expect(await store.listQueuedOperations()).toEqual([]);
    expect((await store.listCustomers()).map((c) => c.id).sort()).toEqual(["c-A", "remote"]);
    expect(fired).toEqual(["bw-sync-complete"]);
    expect(sync.getSnapshot().syncStatus).toBe("synced");
  });

  it.each<[string, Refusal, string]>([
    ["a thrown error", "throw", "Failed to fetch"],
    ["an error without a message", { error: {}, status: 500 }, "Failed to push queued operation"],
  ])("marks the entry with %s", async (_case, refusal, message) => {
    await store.enqueueOperation(queued("A", "customer", T));
    cloud.refuse = () => refusal;
    await controllerFor().syncNow();
    expect(await store.listQueuedOperations()).toMatchObject([{ lastError: message }]);
  });

  it.each<[string, boolean, Refusal]>([
    ["409", true, { error: { message: "duplicate", code: "23505" }, status: 409 }],
    ["400", true, { error: { message: "bad", code: "PGRST102" }, status: 400 }],
    ["a class 22 code", true, { error: { message: "invalid input", code: "22007" }, status: 500 }],
    ["401", false, { error: { message: "expired" }, status: 401 }],
    ["503", false, { error: { message: "down" }, status: 503 }],
    ["no answer", false, "throw"],
  ])("holds later changes behind an entry refused with %s (blocked for good: %s)", async (_case, blocked, refusal) => {
    await store.enqueueOperation(queued("A", "customer", "2025-03-01T10:00:00.000Z"));
    await store.enqueueOperation(queued("B", "session", "2025-03-01T11:00:00.000Z"));
    cloud.refuse = (table) => (table === "customers" ? refusal : undefined);
    const sync = controllerFor();
    await sync.syncNow();
    expect(sync.getSnapshot().blockedEntry).toEqual(blocked ? { id: "A", recordType: "customer", operation: "create", message: refusal === "throw" ? "" : refusal.error.message } : null);
    expect(cloud.pushed).toEqual([]);
  });

  it("lets the entries behind a dropped blocked entry through", async () => {
    await store.enqueueOperation(queued("A", "customer", "2025-03-01T10:00:00.000Z"));
    await store.enqueueOperation(queued("B", "session", "2025-03-01T11:00:00.000Z"));
    cloud.refuse = (table) => (table === "customers" ? { error: { message: "duplicate", code: "23505" }, status: 409 } : undefined);
    const sync = controllerFor();
    await sync.syncNow();
    await sync.retryBlocked();
    expect(sync.getSnapshot()).toMatchObject({ syncStatus: "error", blockedEntry: { id: "A" } });

    await sync.dropBlocked();
    expect(cloud.pushed.map(([table]) => table)).toEqual(["sessions"]);
    expect(await store.listQueuedOperations()).toEqual([]);
    expect(sync.getSnapshot()).toEqual({ syncStatus: "synced", blockedEntry: null });
  });

  it("leaves an entry queued during the push for exactly one re-run", async () => {
    await store.enqueueOperation(queued("A", "customer", "2025-03-01T10:00:00.000Z"));
    let release!: () => void;
    cloud.gate = new Promise<void>((resolve) => (release = resolve));
    const sync = controllerFor();
    events.addEventListener("bw-sync-queue-changed", () => void sync.syncNow());
    const statuses: string[] = [];
    sync.subscribe(() => statuses.push(sync.getSnapshot().syncStatus));

    const first = sync.syncNow();
    await vi.waitFor(() => expect(statuses).toEqual(["syncing"]));
    await store.enqueueOperation(queued("B", "session", "2025-03-01T11:00:00.000Z"));
    await store.enqueueOperation(queued("C", "session", "2025-03-01T12:00:00.000Z"));
    cloud.gate = undefined;
    release();
    await first;
    await vi.waitFor(() => expect(statuses.at(-1)).toBe("synced"));

    expect(cloud.pushed.map(([, row]) => row.id)).toEqual(["c-A", "s-B", "s-C"]);
    expect(cloud.reads.filter((table) => table === "customers")).toHaveLength(1);
    expect(statuses).toEqual(["syncing", "synced"]);
  });

  it("keeps a queued local timer change over the cloud's timer row", async () => {
    cloud.put("active_timer_states", runningRow());
    await store.enqueueOperation({ ...queued("A", "customer", T), recordType: "activeTimerState", recordId: OWNER } as QueuedOperation);
    cloud.refuse = () => ({ error: { message: "down" }, status: 503 });
    const sync = controllerFor();
    await sync.syncNow();
    expect(await store.getTimerState(OWNER)).toEqual({ kind: "idle" });

    cloud.refuse = (table) => (table === "active_timer_states" ? undefined : { error: { message: "x" }, status: 503 });
    cloud.put("active_timer_states", runningRow());
    // An entry of another record type does not hold the remote timer back.
    const timer = controllerFor();
    await store.removeQueuedOperation("A");
    await timer.syncNow({ pullScope: "activeTimerState" });
    expect(await store.getTimerState(OWNER)).toEqual(runningRow().state);
  });

  it("skips an invalid remote timer row, logged once per change of it, and completes the run", async () => {
    const log = vi.spyOn(console, "warn").mockImplementation(() => {});
    cloud.put("customers", { id: "c1", owner_user_id: OWNER, is_active: null, hourly_rate: "85.50" });
    cloud.put("sessions", { id: "s1", owner_user_id: OWNER, source: "import" });
    cloud.put("active_timer_states", runningRow("EU"));
    const sync = controllerFor();
    await sync.syncNow();
    expect(sync.getSnapshot().syncStatus).toBe("synced");
    expect(await store.listCustomers()).toMatchObject([{ id: "c1", isActive: false, hourlyRate: 85.5 }]);
    expect(await store.listSessions()).toMatchObject([{ id: "s1", source: "manual" }]);
    expect(await store.getTimerState(OWNER)).toEqual({ kind: "idle" });
    expect(fired).toEqual(["bw-sync-complete"]);

    await sync.syncNow({ pullScope: "activeTimerState" });
    await sync.syncNow();
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0].join(" ")).toMatch(/timer row of 2025-03-05T12:00:00.000Z.*state.currencySnapshot: Use an ISO 4217 currency code/);

    // Changed again, still invalid: logged again; then a valid change is taken.
    cloud.put("active_timer_states", { ...runningRow("eu"), updated_at: "2025-03-05T12:05:00.000Z" });
    await sync.syncNow();
    expect(log).toHaveBeenCalledTimes(2);
    cloud.put("active_timer_states", { ...runningRow(), updated_at: "2025-03-05T12:10:00.000Z" });
    await sync.syncNow();
    expect(await store.getTimerState(OWNER)).toEqual(runningRow().state);
    expect(sync.getSnapshot().syncStatus).toBe("synced");
  });

  it("fails without writing anything when a read fails, and when the pulled callback fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    cloud.put("customers", { id: "c1", owner_user_id: OWNER });
    const select = cloud.backend.select;
    cloud.backend.select = async (table, owner, page) => (table === "sessions" ? { data: null, error: { message: "no" }, status: 500 } : select(table, owner, page));
    const sync = controllerFor();
    await sync.syncNow();
    expect(sync.getSnapshot().syncStatus).toBe("error");
    expect(await store.listCustomers()).toEqual([]);

    cloud.backend.select = select;
    const failing = controllerFor({ onRecordsPulled: () => Promise.reject(new Error("reload failed")) });
    await failing.syncNow();
    expect(failing.getSnapshot().syncStatus).toBe("error");
    expect(fired).toEqual([]);
  });

  it("does nothing offline but say so", async () => {
    online = false;
    await store.enqueueOperation(queued("A", "customer", T));
    const sync = controllerFor();
    await sync.syncNow();
    expect(sync.getSnapshot().syncStatus).toBe("offline");
    expect(cloud.pushed).toEqual([]);
    expect(await store.listQueuedOperations()).toMatchObject([{ retryCount: 0 }]);
  });
});

describe("a cloud out of reach", () => {
  const unreachableRead = { data: null, error: { message: "TypeError: Failed to fetch" }, status: 0 };

  it.each<[string, (cloud: FakeCloud) => void]>([
    ["the push throws", (c) => (c.refuse = () => "throw")],
    ["the push gets no answer", (c) => (c.refuse = () => ({ error: { message: "TypeError: Failed to fetch" }, status: 0 }))],
    ["a read gets no answer", (c) => {
      c.refuse = undefined;
      c.backend.select = async () => unreachableRead;
    }],
  ])("is offline, not an error, when %s; the changes wait and the next run that reaches it fetches everything", async (_, outOfReach) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const warned = vi.spyOn(console, "warn").mockImplementation(() => {});
    const select = cloud.backend.select;
    await store.enqueueOperation(queued("A", "customer", T));
    fired = [];
    outOfReach(cloud);
    const sync = controllerFor();
    await sync.syncNow();
    await sync.syncNow({ pullScope: "activeTimerState", silent: true });
    expect(sync.getSnapshot()).toEqual({ syncStatus: "offline", blockedEntry: null });
    expect(logged).not.toHaveBeenCalled();
    expect(warned).toHaveBeenCalledTimes(1);
    expect(fired).toEqual([]);

    // Back: the poll pushes what waited and pulls all that changed meanwhile elsewhere.
    cloud.refuse = undefined;
    cloud.backend.select = select;
    cloud.put("customers", { id: "elsewhere", owner_user_id: OWNER, name: "Made elsewhere" });
    await sync.syncNow({ pullScope: "activeTimerState", silent: true });
    expect(cloud.tables.customers.has("c-A")).toBe(true);
    expect(await store.listQueuedOperations()).toEqual([]);
    expect((await store.listCustomers()).map((customer) => customer.id).sort()).toEqual(["c-A", "elsewhere"]);
    expect(sync.getSnapshot().syncStatus).toBe("synced");
    expect(fired).toEqual(["bw-sync-complete"]);

    // Then the poll reads only the timer row again.
    cloud.reads = [];
    await sync.syncNow({ pullScope: "activeTimerState", silent: true });
    expect(cloud.reads).toEqual(["active_timer_states"]);
  });

  it.each<[string, (cloud: FakeCloud) => void]>([
    ["a 503 to the push", (c) => (c.refuse = () => ({ error: { message: "down" }, status: 503 }))],
    ["a 401 to the push", (c) => (c.refuse = () => ({ error: { message: "JWT expired" }, status: 401 }))],
    ["a 500 to a read", (c) => (c.backend.select = async () => ({ data: null, error: { message: "boom" }, status: 500 }))],
  ])("is an error when the cloud answered: %s", async (_, answer) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await store.enqueueOperation(queued("A", "customer", T));
    answer(cloud);
    if (cloud.refuse === undefined) await store.removeQueuedOperation("A");
    const sync = controllerFor();
    await sync.syncNow();
    expect(sync.getSnapshot().syncStatus).toBe("error");
  });
});

describe("the push in batches", () => {
  const at = (minute: number) => `2025-03-01T10:${String(minute).padStart(2, "0")}:00.000Z`;
  const timerState = (id: string, minute: number, state: TimerState): QueuedOperation =>
    newQueuedOperation({ id, ownerUserId: OWNER, operation: "update", recordType: "activeTimerState", recordId: OWNER, payload: { ownerUserId: OWNER, state, updatedAt: at(minute) }, at: at(minute) });

  it("sends consecutive rows of one table with the same columns together, in queue order across tables", async () => {
    const legacy = { ...queued("L", "customer", at(6)), payload: { id: "c-L", ownerUserId: OWNER, name: "Old form" } } as unknown as QueuedOperation;
    const queue = [
      queued("A", "customer", at(1)), queued("B", "customer", at(2)), queued("C", "session", at(3)), queued("D", "session", at(4)),
      { ...queued("E", "session", at(5)), operation: "delete" as const }, legacy, queued("F", "customer", at(7)), queued("G", "session", at(8)),
    ];
    for (const entry of queue) await store.enqueueOperation(entry);
    const sync = controllerFor();
    await sync.syncNow();
    expect(cloud.requests).toEqual([["customers", 2], ["sessions", 2], ["sessions", 1], ["customers", 1], ["customers", 1], ["sessions", 1]]);
    expect(cloud.pushed.map(([, row]) => row.id)).toEqual(["c-A", "c-B", "s-C", "s-D", "s-E", "c-L", "c-F", "s-G"]);
    expect(await store.listQueuedOperations()).toEqual([]);
    expect(sync.getSnapshot()).toEqual({ syncStatus: "synced", blockedEntry: null });
  });

  it("pushes a refused batch row by row: the rows before the refused one land, it blocks, the rest wait", async () => {
    for (const [index, id] of ["A", "B", "C", "D"].entries()) await store.enqueueOperation(queued(id, "customer", at(index)));
    await store.enqueueOperation(queued("E", "session", at(9)));
    cloud.refuse = (_table, row) => (row.id === "c-C" ? { error: { message: "duplicate", code: "23505" }, status: 409 } : undefined);
    const sync = controllerFor();
    await sync.syncNow();
    expect(cloud.requests).toEqual([["customers", 4], ["customers", 1], ["customers", 1], ["customers", 1]]);
    expect(cloud.pushed.map(([, row]) => row.id)).toEqual(["c-A", "c-B"]);
    expect(await store.listQueuedOperations()).toMatchObject([
      { id: "C", retryCount: 1, lastError: "duplicate" },
      { id: "D", retryCount: 0, lastError: null },
      { id: "E", retryCount: 0, lastError: null },
    ]);
    expect(sync.getSnapshot()).toEqual({ syncStatus: "error", blockedEntry: { id: "C", recordType: "customer", operation: "create", message: "duplicate" } });

    await sync.dropBlocked();
    expect(cloud.pushed.map(([, row]) => row.id)).toEqual(["c-A", "c-B", "c-D", "s-E"]);
    expect(sync.getSnapshot()).toEqual({ syncStatus: "synced", blockedEntry: null });
  });

  it("keeps one request from touching a row twice and from growing past its budget", async () => {
    const customer = queued("A", "customer", at(0));
    await store.enqueueOperation(customer);
    await store.enqueueOperation({ ...customer, id: "A2", operation: "update", createdAt: at(1) });
    await store.commit({ operations: Array.from({ length: 300 }, (_, index) => queued(`S${String(index).padStart(3, "0")}`, "session", `2025-03-02T10:00:00.${String(index).padStart(3, "0")}Z`)) });
    await controllerFor().syncNow();
    expect(cloud.requests).toEqual([["customers", 1], ["customers", 1], ["sessions", 250], ["sessions", 50]]);
  });

  it("pushes only the newest queued timer state, and drops the older ones even when the push stops before it", async () => {
    const running = runningRow().state;
    await store.enqueueOperation(timerState("T1", 1, running));
    await store.enqueueOperation(queued("A", "customer", at(2)));
    await store.enqueueOperation(timerState("T2", 3, { kind: "paused", customerId: "c1", startedAt: T, pausedAt: at(3), description: "", hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: "t1" } as TimerState));
    await store.enqueueOperation(queued("B", "session", at(4)));
    await store.enqueueOperation(timerState("T3", 5, { kind: "idle" }));
    cloud.refuse = (table) => (table === "sessions" ? { error: { message: "down" }, status: 503 } : undefined);
    const sync = controllerFor();
    await sync.syncNow();
    expect(cloud.pushed.map(([table]) => table)).toEqual(["customers"]);
    expect((await store.listQueuedOperations()).map((entry) => entry.id)).toEqual(["B", "T3"]);

    cloud.refuse = undefined;
    await sync.syncNow();
    expect(cloud.pushed.map(([table]) => table)).toEqual(["customers", "sessions", "active_timer_states"]);
    expect(cloud.tables.active_timer_states.get(OWNER)).toMatchObject({ state: { kind: "idle" }, updated_at: at(5) });
    expect(await store.listQueuedOperations()).toEqual([]);
  });
});

describe("triggers", () => {
  async function started(options: Partial<SyncControllerOptions> = {}) {
    const sync = controllerFor(options);
    const stop = sync.start();
    await vi.waitFor(() => expect(sync.getSnapshot().syncStatus).toBe("synced"));
    await vi.waitFor(() => expect(cloud.reads).toHaveLength(3));
    cloud.reads = [];
    return { sync, stop };
  }

  it("runs on start, on the queue event, on change notices, on a rejoin and on the network's return", async () => {
    const { sync } = await started();
    events.dispatchEvent(new Event("bw-sync-queue-changed"));
    await vi.waitFor(() => expect(cloud.reads).toHaveLength(3));
    cloud.handlers!.onJoined(); // the first join: changes made before the channel was live
    await vi.waitFor(() => expect(cloud.reads).toHaveLength(6));
    cloud.handlers!.onChange();
    await vi.waitFor(() => expect(cloud.reads).toHaveLength(9));
    cloud.handlers!.onJoined(); // joined again after the connection was lost
    await vi.waitFor(() => expect(cloud.reads).toHaveLength(12));

    online = false;
    events.dispatchEvent(new Event("offline"));
    expect(sync.getSnapshot().syncStatus).toBe("offline");
    online = true;
    events.dispatchEvent(new Event("online"));
    await vi.waitFor(() => expect(cloud.reads).toHaveLength(15));
    expect(sync.getSnapshot().syncStatus).toBe("synced");
  });

  it("polls only the timer row, silently", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { sync } = await started({ pollIntervalMs: 3000 });
    const statuses: string[] = [];
    sync.subscribe(() => statuses.push(sync.getSnapshot().syncStatus));
    vi.advanceTimersByTime(3000);
    await vi.waitFor(() => expect(cloud.reads).toEqual(["active_timer_states"]));
    expect(statuses.filter((status) => status === "syncing")).toEqual([]);
  });

  it("lets a poll that finds the timer row as stored fire nothing and reload nothing", async () => {
    cloud.put("active_timer_states", runningRow());
    let reloads = 0;
    const sync = controllerFor({ onRecordsPulled: () => void reloads++ });
    await sync.syncNow();
    expect([reloads, fired]).toEqual([1, ["bw-sync-complete"]]);

    const statuses: string[] = [];
    sync.subscribe(() => statuses.push(sync.getSnapshot().syncStatus));
    await sync.syncNow({ pullScope: "activeTimerState", silent: true });
    expect([reloads, fired, statuses]).toEqual([1, ["bw-sync-complete"], []]);

    cloud.put("active_timer_states", { ...runningRow(), updated_at: "2025-03-05T12:00:05.000Z" });
    await sync.syncNow({ pullScope: "activeTimerState", silent: true });
    expect([reloads, fired]).toEqual([2, ["bw-sync-complete", "bw-sync-complete"]]);
    expect(await store.getTimerState(OWNER)).toEqual(runningRow().state);
  });

  it.each([
    ["drops a poll", { pullScope: "activeTimerState", silent: true } as const, ["bw-sync-complete"], 1],
    ["follows any other trigger by one full run", {}, ["bw-sync-complete", "bw-sync-queue-changed", "bw-sync-complete"], 2],
  ])("%s that comes while a full pull reads", async (_name, trigger, events_, sessionReads) => {
    const sync = controllerFor();
    events.addEventListener("bw-sync-queue-changed", () => void sync.syncNow());
    let release: (() => void) | undefined;
    cloud.beforeRead = (table) => (table === "sessions" && !release ? new Promise<void>((resolve) => (release = resolve)) : undefined);
    const run = sync.syncNow();
    await vi.waitFor(() => expect(release).toBeDefined());
    await sync.syncNow(trigger);
    release!();
    await run;
    await vi.waitFor(() => expect(sync.getSnapshot().syncStatus).toBe("synced"));
    await vi.waitFor(() => expect(fired).toEqual(events_));
    expect(cloud.reads.filter((table) => table === "sessions")).toHaveLength(sessionReads);
  });

  it("polls nothing with an interval of 0", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    await started({ pollIntervalMs: 0 });
    vi.advanceTimersByTime(60_000);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(cloud.reads).toEqual([]);
  });

  it("stops every trigger when sign-out begins", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { sync } = await started({ pollIntervalMs: 3000 });
    const notices = cloud.handlers!;
    events.dispatchEvent(new Event("bw-auth-signing-out"));
    expect(sync.getSnapshot().syncStatus).toBe("synced");

    vi.advanceTimersByTime(9000);
    events.dispatchEvent(new Event("bw-sync-queue-changed"));
    events.dispatchEvent(new Event("online"));
    notices.onChange();
    notices.onJoined();
    await sync.syncNow();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(cloud.reads).toEqual([]);
    expect(cloud.handlers).toBeUndefined();
  });

  it("starts again with every trigger when the sign-out failed", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { sync, stop } = await started({ pollIntervalMs: 3000 });
    events.dispatchEvent(new Event("bw-auth-signing-out"));
    expect(cloud.handlers).toBeUndefined();
    events.dispatchEvent(new Event("bw-auth-sign-out-failed"));
    await vi.waitFor(() => expect(cloud.reads).toHaveLength(3));
    expect(cloud.handlers).toBeDefined();

    await store.enqueueOperation(queued("A", "customer", T));
    events.dispatchEvent(new Event("bw-sync-queue-changed"));
    await vi.waitFor(async () => expect(await store.listQueuedOperations(OWNER)).toEqual([]));
    await vi.waitFor(() => expect(sync.getSnapshot().syncStatus).toBe("synced"));
    cloud.reads = [];
    vi.advanceTimersByTime(3000);
    await vi.waitFor(() => expect(cloud.reads).toEqual(["active_timer_states"]));
    stop();
    expect(cloud.handlers).toBeUndefined();
  });

  it("ends a run in progress quietly when sign-out begins", async () => {
    await store.enqueueOperation(queued("A", "customer", T));
    let release!: () => void;
    cloud.gate = new Promise<void>((resolve) => (release = resolve));
    const sync = controllerFor();
    sync.start();
    await vi.waitFor(() => expect(sync.getSnapshot().syncStatus).toBe("syncing"));
    events.dispatchEvent(new Event("bw-auth-signing-out"));
    release();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(sync.getSnapshot().syncStatus).toBe("synced");
    expect(cloud.reads).toEqual([]);
    expect(fired).not.toContain("bw-sync-complete");
  });

  it("subscribes only when online at start, and removes the channel when it ends", async () => {
    online = false;
    controllerFor().start();
    expect(cloud.handlers).toBeUndefined();
    online = true;
    const { stop } = await started();
    expect(cloud.handlers).toBeDefined();
    stop();
    expect(cloud.handlers).toBeUndefined();
  });
});

describe("pulls", () => {
  it("write only the records that differ from the stored ones", async () => {
    cloud.put("customers", { id: "c1", owner_user_id: OWNER, name: "Acme", hourly_rate: 80, currency: "EUR", is_active: true, is_pinned: false, deleted_at: null, created_at: T, updated_at: T });
    cloud.put("sessions", { id: "s1", owner_user_id: OWNER, customer_id: "c1", started_at: T, ended_at: T, source: "manual" });
    const commits: unknown[] = [];
    const sync = controllerFor({ store: { ...store, savePulledRecords: (owner, change) => (commits.push(change), store.savePulledRecords(owner, change)) } });
    await sync.syncNow();
    cloud.put("customers", { ...cloud.tables.customers.get("c1")!, name: "Acme Ltd" });
    await sync.syncNow();
    expect(commits).toMatchObject([
      { customers: [{ id: "c1", name: "Acme" }], sessions: [{ id: "s1" }] },
      { customers: [{ id: "c1", name: "Acme Ltd" }], sessions: [] },
    ]);
    expect(await store.listCustomers()).toMatchObject([{ name: "Acme Ltd" }]);
  });
});

describe("pulls in pages", () => {
  const sessionRow = (n: number) => ({ id: `s-${String(n).padStart(5, "0")}`, owner_user_id: OWNER, customer_id: "c1", started_at: T, ended_at: null, source: "timer" });
  const storedIds = async () => (await store.listSessions(OWNER)).map((session) => session.id).sort();
  const rowIds = () => [...cloud.tables.sessions.keys()].sort();

  const sessionOffsets = () => cloud.offsets.filter(([table]) => table === "sessions").map(([, offset]) => offset);

  // 250 sessions (even numbers) behind a cap of 100, below the page the pull asks for.
  beforeEach(() => {
    cloud.maxRows = 100;
    for (let n = 0; n < 250; n++) cloud.put("sessions", sessionRow(n * 2));
  });

  it.each([
    { counts: true, offsets: [0, 1000, 2000], progress: ["0 of ?", "1000 of 2500", "2000 of 2500", "2500 of 2500"] },
    // Without the total only an empty page ends the table: a short page may be the cap.
    { counts: false, offsets: [0, 1000, 2000, 2500], progress: ["0 of ?", "1000 of ?", "2000 of ?", "2500 of ?", "2500 of ?"] },
  ])("read every row past the hosted cap of 1,000 and tell how many have come (total told: $counts)", async ({ counts, offsets, progress }) => {
    cloud.counts = counts;
    cloud.maxRows = 1000;
    for (let n = 250; n < 2500; n++) cloud.put("sessions", sessionRow(n * 2));
    // What would be written is kept aside: 2,500 writes are slow in the in-memory database.
    let written: string[] = [];
    const savePulledRecords: SyncStore["savePulledRecords"] = async (_owner, { sessions = [] }) => void (written = sessions.map((session) => session.id).sort());
    const told: string[] = [];
    const sync = controllerFor({ store: { ...store, savePulledRecords }, onPullProgress: ({ received, total }) => told.push(`${received} of ${total ?? "?"}`) });
    await sync.syncNow();
    expect(sync.getSnapshot().syncStatus).toBe("synced");
    expect(written).toEqual(rowIds());
    expect(sessionOffsets()).toEqual(offsets);
    expect(told).toEqual(progress);
  });

  it("take the pages of a cloud that caps below the page asked for", async () => {
    await controllerFor().syncNow();
    expect(await storedIds()).toEqual(rowIds());
    expect(sessionOffsets()).toEqual([0, 100, 200]);
  });

  it("miss no row when another device writes rows between two pages", async () => {
    // New rows sorting before, between and after the pages read so far move the later rows on.
    cloud.beforeRead = (table, offset) => {
      if (table === "sessions" && offset > 0) for (const n of [1, offset * 2 + 1, 9001]) cloud.put("sessions", sessionRow(n + offset));
    };
    await controllerFor().syncNow();
    const stored = new Set(await storedIds());
    const missed = Array.from({ length: 250 }, (_, n) => sessionRow(n * 2).id).filter((id) => !stored.has(id));
    expect(missed).toEqual([]);
  });

  it("write nothing when a later page fails, and everything at the next run", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    cloud.beforeRead = (table, offset) => {
      if (table === "sessions" && offset === 200) throw new TypeError("Failed to fetch");
    };
    const sync = controllerFor();
    await sync.syncNow();
    expect(sync.getSnapshot().syncStatus).toBe("error");
    expect(await store.listSessions(OWNER)).toEqual([]);
    expect(fired).toEqual([]);

    cloud.beforeRead = undefined;
    await sync.syncNow();
    expect(await storedIds()).toEqual(rowIds());
    expect(fired).toEqual(["bw-sync-complete"]);
  });

  it("keep a change made while the pages were read, and bring it to the cloud", async () => {
    const edited = sessionFromRow({ ...sessionRow(0), description: "edited here", updated_at: "2025-03-05T12:30:00.000Z" });
    cloud.beforeRead = async (table, offset) => {
      if (table !== "sessions" || offset !== 100) return;
      cloud.beforeRead = undefined;
      await store.commit({
        sessions: [edited],
        operations: [newQueuedOperation({ id: "q-edit", ownerUserId: OWNER, operation: "update", recordType: "session", recordId: edited.id, payload: edited, at: edited.updatedAt })],
      });
    };
    const sync = controllerFor();
    await sync.syncNow();
    expect((await store.listSessions(OWNER)).find((session) => session.id === edited.id)?.description).toBe("edited here");

    // The queued change starts the next run, which pushes it; the pull then agrees with it.
    await sync.syncNow();
    expect(cloud.tables.sessions.get(edited.id)).toMatchObject({ description: "edited here" });
    expect((await store.listSessions(OWNER)).find((session) => session.id === edited.id)?.description).toBe("edited here");
  });
});

describe("the timer row of another device", () => {
  // This device has been running period t1 since 09:00; the cloud holds that state too.
  const ours = runningRow().state;
  const theirs = { ...ours, customerId: "c2", startedAt: "2025-03-05T12:30:00.000Z", clientCreatedId: "t2" } satisfies TimerState;

  beforeEach(async () => {
    await store.saveTimerState(ours, OWNER, T);
    cloud.put("active_timer_states", runningRow());
  });

  it("takes a newer state, saves the period it ended once, and tells the page", async () => {
    const continued: Event[] = [];
    events.addEventListener("bw-timer-continued-elsewhere", (event) => continued.push(event));
    cloud.put("active_timer_states", { owner_user_id: OWNER, state: theirs, updated_at: "2025-03-05T12:30:00.25+00:00" });
    const sync = controllerFor();

    await sync.syncNow({ pullScope: "activeTimerState" });
    expect(await store.getTimerState(OWNER)).toEqual(theirs);
    expect(await store.listSessions(OWNER)).toMatchObject([{ id: "t1", startedAt: T, endedAt: "2025-03-05T12:30:00.250Z", source: "timer" }]);
    expect(await store.listQueuedOperations(OWNER)).toMatchObject([{ operation: "create", recordType: "session", recordId: "t1", createdAt: "2025-03-05T12:30:00.250Z" }]);
    expect(continued).toHaveLength(1);

    await sync.syncNow();
    expect(cloud.tables.sessions.get("t1")).toMatchObject({ ended_at: "2025-03-05T12:30:00.250Z" });
    expect(cloud.tables.active_timer_states.get(OWNER)).toMatchObject({ state: theirs });
    expect(continued).toHaveLength(1);
    expect(cloud.pushed.map(([table]) => table)).toEqual(["sessions"]);
  });

  it.each([
    ["an older", "2025-03-05T11:59:59.999Z"],
    ["an equal, written otherwise,", "2025-03-05T13:00:00+01:00"],
  ])("keeps the stored state over %s change", async (_case, updatedAt) => {
    cloud.put("active_timer_states", { owner_user_id: OWNER, state: theirs, updated_at: updatedAt });
    await controllerFor().syncNow();
    expect(await store.getTimerState(OWNER)).toEqual(ours);
    expect(await store.listSessions(OWNER)).toEqual([]);
  });

  it("does not write again a period whose session came from the device that closed it", async () => {
    const closedThere = testSession({ id: "t1", clientCreatedId: "t1", startedAt: T, endedAt: "2025-03-05T12:10:00.000Z", description: "closed there", source: "timer" });
    cloud.put("sessions", { id: "t1", owner_user_id: OWNER, customer_id: "c1", started_at: T, ended_at: closedThere.endedAt, description: closedThere.description, source: "timer", hourly_rate_snapshot: 80, currency_snapshot: "EUR", client_created_id: "t1", created_at: closedThere.createdAt, updated_at: closedThere.updatedAt, deleted_at: null });
    cloud.put("active_timer_states", { owner_user_id: OWNER, state: theirs, updated_at: "2025-03-05T12:30:00.000Z" });
    await controllerFor().syncNow();
    expect(await store.getTimerState(OWNER)).toEqual(theirs);
    expect(await store.listSessions(OWNER)).toMatchObject([{ id: "t1", endedAt: "2025-03-05T12:10:00.000Z", description: "closed there" }]);
    expect(await store.listQueuedOperations(OWNER)).toEqual([]);
  });
});
