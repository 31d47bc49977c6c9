import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import type { AwayDecision, PausedTimerState, RunningTimerState, TimerState } from "../records";
import { createLocalStore, openAppDb, type LocalStore } from "../store";
import { awayFromRow } from "../sync/pull";
import { buildRow } from "../sync/rows";
import { testCustomer } from "../testRecords";
import { decideAway, type AwayChoice } from "./away";
import { createTimerController } from "./timerController";

const at = (time: string) => `2025-03-01T${time}.000Z`;
const globex = testCustomer({ id: "B", name: "Globex" });

const running: RunningTimerState = {
  kind: "running",
  customerId: "A",
  startedAt: at("09:00:00"),
  description: "Audit",
  hourlyRateSnapshot: 80,
  currencySnapshot: "EUR",
  clientCreatedId: "t1",
};
const paused: PausedTimerState = { ...running, kind: "paused", pausedAt: at("11:00:00"), elapsedMs: 60_000 };

let databaseCount = 0;
let store: LocalStore;
let clock: string;
let ids: number;

function controller() {
  return createTimerController({
    ownerUserId: "u1",
    now: () => clock,
    newId: () => `id-${++ids}`,
    ...store,
  });
}

/** A timer running since 09:00, stopped by a sleep that began at 10:42; the page noticed at 11:05. */
async function awayAt1042() {
  const timer = controller();
  clock = at("09:00:00");
  await store.saveTimerState(running, "u1", at("09:00:00"));
  await timer.hydrate(false);
  clock = at("11:05:00");
  await timer.goAway(at("10:42:00"), "sleep");
  return timer;
}

const timerEntries = async () =>
  (await store.listQueuedOperations("u1")).filter((entry) => entry.recordType === "activeTimerState").map((entry) => entry.payload);

beforeEach(() => {
  const database = openAppDb(`away-test-${++databaseCount}`);
  store = createLocalStore({ database: () => database, events: new EventTarget() });
  ids = 0;
});

describe("an away stop", () => {
  it("closes the session where the user left and keeps the decision beside the idle state, stored and queued", async () => {
    const timer = await awayAt1042();
    // The stop is a change made when the page noticed (11:05), so it is newer than the running state everywhere.
    const away: AwayDecision = { stateUpdatedAt: at("11:05:00"), awaySince: at("10:42:00"), signal: "sleep", timer: running };
    expect(timer.getSnapshot()).toMatchObject({ state: { kind: "idle" }, away });
    expect((await store.listSessions("u1")).map(({ id, endedAt, deletedAt }) => ({ id, endedAt, deletedAt }))).toEqual([
      { id: "t1", endedAt: at("10:42:00"), deletedAt: null },
    ]);
    expect(await store.getAwayDecision("u1")).toEqual(away);
    expect(await timerEntries()).toEqual([{ ownerUserId: "u1", state: { kind: "idle" }, updatedAt: at("11:05:00"), away }]);
  });

  it("is newer than the running state it ends, even when the user left before that state was written", async () => {
    const timer = controller();
    await store.saveTimerState(running, "u1", at("09:00:00"));
    await timer.hydrate(false);
    clock = at("09:11:00");
    await timer.goAway(at("08:59:59"), "heartbeat-gap");
    const [entry] = await timerEntries();
    expect(Date.parse(entry.updatedAt)).toBeGreaterThan(Date.parse(at("09:00:00")));
    // The cloud's older running row therefore cannot bring the timer back on the next pull.
    await store.saveRemoteTimerState({ ownerUserId: "u1", state: running, updatedAt: at("09:00:00") }, "u1");
    expect(await store.getTimerState("u1")).toEqual({ kind: "idle" });
  });

  it("leaves a timer that another device changed last to that device, and records no stop", async () => {
    const timer = controller();
    await store.saveRemoteTimerState({ ownerUserId: "u1", state: running, updatedAt: at("09:00:00") }, "u1");
    await timer.hydrate(false);
    clock = at("11:05:00");
    expect(await timer.goAway(at("10:42:00"), "input-idle")).toBe(false);
    expect(timer.getSnapshot()).toMatchObject({ state: running, away: null });
    expect(await store.getTimerState("u1")).toEqual(running);
    expect(await store.listSessions("u1")).toEqual([]);
    expect(await timerEntries()).toEqual([]);
    // Once this device changes the timer itself, its own absences count again.
    await timer.pause();
    await timer.resume();
    expect(await timer.goAway(at("11:05:00"), "input-idle")).toBe(true);
    expect(timer.getSnapshot().state).toEqual({ kind: "idle" });
  });

  it("of a paused timer is an ordinary stop with nothing to decide", async () => {
    const timer = controller();
    await store.saveTimerState(paused, "u1", at("11:00:00"));
    await timer.hydrate(false);
    clock = at("11:30:00");
    await timer.goAway(at("11:10:00"), "sleep");
    expect(timer.getSnapshot().away).toBeNull();
    expect(await store.getAwayDecision("u1")).toBeNull();
  });
});

describe("the choice on return", () => {
  it.each<[AwayChoice, TimerState, { id: string; endedAt: string | null; deletedAt: string | null }[]]>([
    ["discard", { kind: "idle" }, [{ id: "t1", endedAt: at("10:42:00"), deletedAt: null }]],
    // The timer runs on as if never stopped: same start, same id, the closed period taken back.
    ["keep", running, [{ id: "t1", endedAt: at("10:42:00"), deletedAt: at("11:06:00") }]],
    [
      "discard-and-continue",
      { ...running, startedAt: at("11:06:00"), clientCreatedId: "id-3" },
      [{ id: "t1", endedAt: at("10:42:00"), deletedAt: null }],
    ],
  ])("%s writes and queues its change and retires the decision", async (choice, state, sessions) => {
    const timer = await awayAt1042();
    clock = at("11:06:00");
    await timer.decideAway(choice);

    expect(timer.getSnapshot()).toMatchObject({ state, away: null });
    expect((await store.listSessions("u1")).map(({ id, endedAt, deletedAt }) => ({ id, endedAt, deletedAt }))).toEqual(sessions);
    expect(await store.getAwayDecision("u1")).toBeNull();
    expect((await timerEntries()).at(-1)).toEqual({ ownerUserId: "u1", state, updatedAt: at("11:06:00"), away: null });
    const deletes = (await store.listQueuedOperations("u1")).filter((entry) => entry.operation === "delete");
    expect(deletes.map((entry) => [entry.recordType, entry.recordId])).toEqual(choice === "keep" ? [["session", "t1"]] : []);
    // A second choice finds nothing pending.
    const queued = (await store.listQueuedOperations("u1")).length;
    await timer.decideAway("keep");
    expect((await store.listQueuedOperations("u1")).length).toBe(queued);
  });

  it.each<[AwayChoice, "running" | "paused"]>([
    ["discard", "running"],
    ["keep", "running"],
    ["discard-and-continue", "running"],
    ["discard", "paused"],
    ["keep", "paused"],
    ["discard-and-continue", "paused"],
  ])("%s against a %s timer has lapsed and changes nothing", (choice, kind) => {
    const current = kind === "running" ? { ...running, clientCreatedId: "t2" } : paused;
    // The stop is a change made when the page noticed (11:05), so it is newer than the running state everywhere.
    const away: AwayDecision = { stateUpdatedAt: at("11:05:00"), awaySince: at("10:42:00"), signal: "sleep", timer: running };
    expect(decideAway(choice, away, current, at("11:06:00"), "u1", () => "new")).toBeNull();
  });

  it("lapses when another timer change comes first, here or in the store", async () => {
    const timer = await awayAt1042();
    await timer.start(globex);
    expect(timer.getSnapshot().away).toBeNull();
    expect(await store.getAwayDecision("u1")).toBeNull();
    await timer.goIdle();
    await timer.decideAway("keep");
    expect(timer.getSnapshot().state).toEqual({ kind: "idle" });
    expect((await store.listSessions("u1")).every((session) => session.deletedAt === null)).toBe(true);
  });

  it("stays pending across a reload and is decided there", async () => {
    await awayAt1042();
    const reloaded = controller();
    await reloaded.hydrate(false);
    expect(reloaded.getSnapshot().away).toMatchObject({ awaySince: at("10:42:00"), timer: running });
    clock = at("11:20:00");
    await reloaded.decideAway("keep");
    expect(reloaded.getSnapshot().state).toEqual(running);
  });

  it("honours a decision made on another device once its state arrives", async () => {
    const timer = await awayAt1042();
    for (const entry of await store.listQueuedOperations("u1")) await store.removeQueuedOperation(entry.id);
    // The other device kept the away time: the running state comes back with no decision beside it.
    await store.saveRemoteTimerState({ ownerUserId: "u1", state: running, updatedAt: at("11:10:00"), away: null }, "u1");
    await timer.hydrate(true);
    expect(timer.getSnapshot()).toMatchObject({ state: running, away: null });
    await timer.decideAway("discard-and-continue");
    expect(timer.getSnapshot().state).toEqual(running);
  });
});

describe("the away column", () => {
  const away: AwayDecision = { stateUpdatedAt: at("10:42:00"), awaySince: at("10:42:00"), signal: "screen-lock", timer: running };

  it.each<[string, Record<string, unknown>, AwayDecision | null]>([
    ["belongs to the row's state", { updated_at: at("10:42:00"), away }, away],
    ["names the same instant in the cloud's own form", { updated_at: "2025-03-01T10:42:00+00:00", away }, away],
    ["was left by an earlier state (an older page wrote the state alone)", { updated_at: at("10:50:00"), away }, null],
    ["is missing", { updated_at: at("10:42:00") }, null],
    ["sits on a row whose instant does not parse", { updated_at: "soon", away: { ...away, stateUpdatedAt: "soon" } }, null],
    ["is null", { updated_at: at("10:42:00"), away: null }, null],
    ["is not well formed", { updated_at: at("10:42:00"), away: { ...away, signal: "coffee" } }, null],
    ["carries an unknown field", { updated_at: at("10:42:00"), away: { ...away, extra: 1 } }, null],
  ])("a decision that %s", (_case, row, expected) => {
    expect(awayFromRow(row)).toEqual(expected);
  });

  it("is pushed with every timer change, null when nothing is pending", () => {
    const entry = {
      id: "q",
      ownerUserId: "u1",
      operation: "update" as const,
      recordType: "activeTimerState" as const,
      recordId: "u1",
      payload: { ownerUserId: "u1", state: { kind: "idle" as const }, updatedAt: at("10:42:00"), away: null },
      retryCount: 0,
      lastError: null,
      createdAt: at("10:42:00"),
      updatedAt: at("10:42:00"),
    };
    expect(buildRow(entry, () => at("11:00:00"))).toEqual({ owner_user_id: "u1", state: { kind: "idle" }, updated_at: at("10:42:00"), away: null });
  });
});
