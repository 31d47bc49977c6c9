import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Customer, PausedTimerState, RunningTimerState, TimerState } from "../records";
import { createLocalStore, openAppDb, type LocalStore } from "../store";
import { createTimerController, type TimerControllerOptions } from "./timerController";
import { elapsedAt } from "./timerTransitions";
import { testCustomer } from "../testRecords";

const acme = testCustomer({ id: "A", hourlyRate: 80, currency: "EUR" });
const globex = testCustomer({ id: "B", name: "Globex", hourlyRate: 120, currency: "USD" });

let databaseCount = 0;
let store: LocalStore;
let clock: string;
let ids: number;

const at = (time: string) => `2025-03-01T${time}.000Z`;

function controllerFor(options: TimerControllerOptions = {}) {
  return createTimerController({
    ownerUserId: "u1",
    now: () => clock,
    newId: () => `id-${++ids}`,
    ...store,
    ...options,
  });
}

/** Runs the calls at the given times. */
async function drive(steps: [string, (timer: ReturnType<typeof controllerFor>) => Promise<unknown>][], timer = controllerFor()) {
  for (const [time, call] of steps) {
    clock = at(time);
    await call(timer);
  }
  return timer;
}

const running = (fields: Partial<RunningTimerState> = {}): RunningTimerState => ({
  kind: "running",
  customerId: "A",
  startedAt: at("10:00:00"),
  description: "",
  hourlyRateSnapshot: 80,
  currencySnapshot: "EUR",
  clientCreatedId: "t1",
  ...fields,
});

const paused = (fields: Partial<PausedTimerState> = {}): PausedTimerState => ({
  ...running(),
  kind: "paused",
  pausedAt: at("10:20:00"),
  elapsedMs: 1_200_000,
  ...fields,
});

beforeEach(async () => {
  const database = openAppDb(`timer-test-${++databaseCount}`);
  store = createLocalStore({ database: () => database, events: new EventTarget() });
  clock = at("10:00:00");
  ids = 0;
});

afterEach(() => vi.restoreAllMocks());

describe("timer operations", () => {
  it("bills exactly the worked time across a pause, in one session", async () => {
    const timer = await drive([
      ["10:00:00", (t) => t.start(acme)],
      ["10:20:00", (t) => t.pause()],
    ]);
    expect(timer.getSnapshot().state).toMatchObject({ kind: "paused", pausedAt: at("10:20:00"), elapsedMs: 1_200_000 });
    await drive([["10:30:00", (t) => t.resume()]], timer);
    expect(timer.getSnapshot().state).toEqual(running({ startedAt: at("10:10:00"), clientCreatedId: "id-1" }));
    await drive([["11:00:00", (t) => t.goIdle()]], timer);

    expect(timer.getSnapshot().state).toEqual({ kind: "idle" });
    expect(await store.listSessions("u1")).toEqual([
      {
        id: "id-1",
        ownerUserId: "u1",
        customerId: "A",
        startedAt: at("10:10:00"),
        endedAt: at("11:00:00"),
        description: "",
        source: "timer",
        hourlyRateSnapshot: 80,
        currencySnapshot: "EUR",
        clientCreatedId: "id-1",
        createdAt: at("11:00:00"),
        updatedAt: at("11:00:00"),
        deletedAt: null,
      },
    ]);
  });

  it("ends a paused period where the work stopped", async () => {
    await drive([
      ["10:00:00", (t) => t.start(acme)],
      ["10:20:00", (t) => t.pause()],
      ["12:00:00", (t) => t.goIdle()],
    ]);
    expect(await store.listSessions("u1")).toMatchObject([{ startedAt: at("10:00:00"), endedAt: at("10:20:00") }]);
  });

  it("switches customers in one commit at one instant", async () => {
    const timer = await drive([
      ["10:00:00", (t) => t.start(acme)],
      ["10:45:00", (t) => t.start(globex)],
    ]);
    expect(timer.getSnapshot().state).toEqual({
      kind: "running",
      customerId: "B",
      startedAt: at("10:45:00"),
      description: "",
      hourlyRateSnapshot: 120,
      currencySnapshot: "USD",
      clientCreatedId: "id-3",
    });
    expect(await store.listSessions("u1")).toMatchObject([
      { id: "id-1", customerId: "A", startedAt: at("10:00:00"), endedAt: at("10:45:00") },
    ]);
    const queue = await store.listQueuedOperations("u1");
    expect(queue.map((entry) => [entry.recordType, entry.operation, entry.createdAt])).toEqual([
      ["activeTimerState", "update", at("10:00:00")],
      ["activeTimerState", "update", at("10:45:00")],
      ["session", "create", at("10:45:00")],
    ]);
  });

  it("stops at the given instant, and never before the start", async () => {
    const timer = await drive([["10:00:00", (t) => t.start(acme)]]);
    clock = at("11:00:00");
    await timer.goIdle(at("10:30:00"));
    await drive([
      ["11:00:00", (t) => t.start(globex)],
      ["11:10:00", (t) => t.goIdle(at("09:00:00"))],
    ], timer);
    const sessions = await store.listSessions("u1");
    expect(sessions.map((s) => [s.customerId, s.startedAt, s.endedAt])).toEqual([
      ["B", at("11:00:00"), "2025-03-01T11:00:00.001Z"],
      ["A", at("10:00:00"), at("10:30:00")],
    ]);
    const stopEntries = (await store.listQueuedOperations("u1")).filter((entry) => entry.createdAt === at("10:30:00"));
    expect(stopEntries.map((entry) => entry.recordType)).toEqual(["activeTimerState", "session"]);
  });

  it("queues no timer entry for the local owner, but does queue its sessions", async () => {
    await drive([
      ["10:00:00", (t) => t.start(acme)],
      ["10:30:00", (t) => t.goIdle()],
    ], controllerFor({ ownerUserId: undefined }));
    expect(await store.getTimerState("local")).toEqual({ kind: "idle" });
    expect(await store.listSessions("local")).toHaveLength(1);
    expect((await store.listQueuedOperations()).map((entry) => [entry.ownerUserId, entry.recordType])).toEqual([
      ["local", "session"],
    ]);
  });

  it.each<[string, TimerState, (t: ReturnType<typeof controllerFor>) => Promise<unknown>, TimerState]>([
    ["idle", { kind: "idle" }, (t) => t.goIdle(), { kind: "idle" }],
    ["idle", { kind: "idle" }, (t) => t.pause(), { kind: "idle" }],
    ["idle", { kind: "idle" }, (t) => t.resume(), { kind: "idle" }],
    ["idle", { kind: "idle" }, (t) => t.updateDescription("x"), { kind: "idle" }],
    ["running for A", running(), (t) => t.start(acme), running()],
    ["running for A", running(), (t) => t.resume(), running()],
    ["paused for A", paused(), (t) => t.start(acme), paused()],
    ["paused for A", paused(), (t) => t.pause(), paused()],
    ["running for A", running(), (t) => t.updateDescription("review"), running({ description: "review" })],
    ["paused for A", paused(), (t) => t.updateDescription("review"), paused({ description: "review" })],
  ])("from %s, %s writes and queues the state again", async (_from, initialState, call, expected) => {
    const timer = controllerFor({ initialState });
    await drive([["11:00:00", call]], timer);
    expect(timer.getSnapshot().state).toEqual(expected);
    expect(await store.getTimerState("u1")).toEqual(expected);
    expect(await store.listQueuedOperations("u1")).toMatchObject([
      {
        id: "id-1",
        ownerUserId: "u1",
        operation: "update",
        recordType: "activeTimerState",
        recordId: "u1",
        payload: { ownerUserId: "u1", state: expected, updatedAt: at("11:00:00") },
        retryCount: 0,
        lastError: null,
        createdAt: at("11:00:00"),
        updatedAt: at("11:00:00"),
      },
    ]);
    expect(await store.listSessions()).toEqual([]);
  });

  it("lets an overlapping call work on the state of the call before it", async () => {
    const timer = controllerFor({ initialState: running() });
    clock = at("10:20:00");
    const pausing = timer.pause();
    clock = at("10:30:00");
    const resuming = timer.resume();
    expect(timer.getSnapshot().state).toMatchObject({ kind: "running", startedAt: at("10:10:00") });
    await Promise.all([pausing, resuming]);
    expect(await store.getTimerState("u1")).toMatchObject({ kind: "running", startedAt: at("10:10:00") });
    expect((await store.listQueuedOperations("u1")).map((entry) => entry.payload)).toMatchObject([
      { state: { kind: "paused" } },
      { state: { kind: "running" } },
    ]);
  });

  it("computes the elapsed time from the state and the tick only", () => {
    expect(elapsedAt({ kind: "idle" }, Date.parse(at("11:00:00")))).toBe(0);
    expect(elapsedAt(paused(), Date.parse(at("11:00:00")))).toBe(1_200_000);
    expect(elapsedAt(running(), Date.parse(at("10:00:05")))).toBe(5_000);
    expect(elapsedAt(running(), Date.parse(at("09:59:00")))).toBe(0);
  });
});

describe("timer failures", () => {
  it("rejects with the storage error, keeps the new state in memory and writes nothing of that change", async () => {
    const failure = new Error("quota exceeded");
    const timer = controllerFor({ commit: (change) => (change.sessions?.length ? Promise.reject(failure) : store.commit(change)) });
    await drive([["10:00:00", (t) => t.start(acme)]], timer);
    clock = at("10:30:00");
    await expect(timer.goIdle()).rejects.toBe(failure);

    expect(timer.getSnapshot().state).toEqual({ kind: "idle" });
    expect(await store.getTimerState("u1")).toMatchObject({ kind: "running" });
    expect((await store.listQueuedOperations("u1")).map((entry) => [entry.recordType, entry.createdAt])).toEqual([
      ["activeTimerState", at("10:00:00")],
    ]);
    expect(await store.listSessions()).toEqual([]);
  });
});

describe("hydration", () => {
  it("adopts the stored state and becomes ready; an initial state is ready at once", async () => {
    await store.saveTimerState(paused(), "u1");
    const timer = controllerFor();
    expect(timer.getSnapshot()).toMatchObject({ state: { kind: "idle" }, isReady: false });
    await timer.hydrate(false);
    expect(timer.getSnapshot()).toMatchObject({ state: paused(), isReady: true });
    expect(controllerFor({ initialState: running() }).getSnapshot().isReady).toBe(true);
  });

  it("holds an own change against a stored state until its queue entry is gone", async () => {
    const timer = controllerFor({ initialState: running() });
    await drive([["10:20:00", (t) => t.pause()]], timer);
    await store.saveTimerState(running({ customerId: "B" }), "u1"); // another page's change
    await timer.hydrate(false);
    await timer.hydrate(true);
    expect(timer.getSnapshot().state).toMatchObject({ kind: "paused", customerId: "A" });

    for (const entry of await store.listQueuedOperations("u1")) await store.removeQueuedOperation(entry.id);
    await timer.hydrate(false);
    expect(timer.getSnapshot().state).toMatchObject({ kind: "paused" });
    await timer.hydrate(true);
    expect(timer.getSnapshot().state).toMatchObject({ kind: "running", customerId: "B" });
  });

  it("never undoes an own operation made while it was reading the store", async () => {
    let pausing: Promise<void> | undefined;
    const timer = controllerFor({
      initialState: running(),
      async listQueuedOperations(owner) {
        const queue = await store.listQueuedOperations(owner);
        clock = at("10:20:00");
        pausing ??= timer.pause(); // the user pauses while the queue is being read
        return queue;
      },
    });
    await drive([["10:00:00", (t) => t.resume()]], timer); // an own change, already pushed:
    for (const entry of await store.listQueuedOperations("u1")) await store.removeQueuedOperation(entry.id);

    await timer.hydrate(true);
    await pausing;
    expect(timer.getSnapshot().state).toMatchObject({ kind: "paused", pausedAt: at("10:20:00") });
  });

  it("never adopts over an own change for the local owner", async () => {
    const timer = controllerFor({ ownerUserId: "local", initialState: running() });
    await timer.pause();
    await store.saveTimerState({ kind: "idle" }, "local");
    await timer.hydrate(true);
    expect(timer.getSnapshot().state.kind).toBe("paused");
  });

  it("reads the new owner's state after an owner change", async () => {
    await store.saveTimerState(running(), "u2");
    const timer = controllerFor();
    timer.setOwner("u2");
    await timer.hydrate(false);
    expect(timer.getSnapshot().state).toEqual(running());
  });

  it("never carries the previous owner's timer over to the next one", async () => {
    const timer = await drive([["10:00:00", (t) => t.start(acme)]]);
    timer.setOwner("u2"); // u2 has no stored timer
    expect(timer.getSnapshot()).toMatchObject({ state: { kind: "idle" }, isReady: false });
    await timer.hydrate(false);
    expect(timer.getSnapshot()).toMatchObject({ state: { kind: "idle" }, isReady: true });

    await drive([["10:30:00", (t) => t.goIdle()]], timer);
    expect(await store.listSessions()).toEqual([]);
    expect((await store.listQueuedOperations("u2")).map((entry) => entry.recordType)).toEqual(["activeTimerState"]);
    expect(await store.getTimerState("u1")).toMatchObject({ kind: "running", customerId: "A" });
  });

  it("drops a hydration of the previous owner that ends after the owner changed", async () => {
    await store.saveTimerState(running(), "u1");
    const timer = controllerFor();
    const hydrating = timer.hydrate(false);
    timer.setOwner("u2");
    await hydrating;
    expect(timer.getSnapshot()).toMatchObject({ state: { kind: "idle" }, isReady: false });
  });

  it("logs a failure, keeps the state and still becomes ready", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const failure = new Error("unavailable");
    const timer = controllerFor({ initialState: running(), getTimerState: () => Promise.reject(failure) });
    await timer.hydrate(true);
    expect(log).toHaveBeenCalledWith("[timer] failed to hydrate persisted state:", failure);
    expect(timer.getSnapshot()).toMatchObject({ state: running(), isReady: true });
  });

  it("changes nothing and logs nothing for a discarded controller", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await store.saveTimerState(running(), "u1");
    const timer = controllerFor();
    await timer.hydrate(false, () => true);
    const failing = controllerFor({ getTimerState: () => Promise.reject(new Error("gone")) });
    await failing.hydrate(false, () => true);
    expect(timer.getSnapshot()).toMatchObject({ state: { kind: "idle" }, isReady: false });
    expect(failing.getSnapshot().isReady).toBe(false);
    expect(log).not.toHaveBeenCalled();
  });
});

describe("customers given to start", () => {
  it("uses only the customer's id, rate and currency", async () => {
    const renamed: Customer = { ...acme, name: "Other", isPinned: true };
    const timer = await drive([["10:00:00", (t) => t.start(renamed)]]);
    expect(timer.getSnapshot().state).toEqual(running({ clientCreatedId: "id-1" }));
  });
});
