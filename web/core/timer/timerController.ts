import {
  IDLE_TIMER_STATE,
  LOCAL_OWNER,
  newQueuedOperation,
  newRecordId,
  nowTimestamp,
  type AwayDecision,
  type AwaySignal,
  type Customer,
  type QueuedOperation,
  type Session,
  type TimerState,
} from "../records";
import * as pageStore from "../store";
import { awayStop, decideAway, type AwayChoice } from "./away";
import { describeTimer, pauseTimer, resumeTimer, startTimer, stopTimer, type TimerChange } from "./timerTransitions";

export type TimerStorage = Pick<pageStore.LocalStore, "getTimerState" | "getAwayDecision" | "isTimerAdopted" | "commit" | "listQueuedOperations">;

export interface TimerControllerOptions extends Partial<TimerStorage> {
  ownerUserId?: string;
  /** A state the page already loaded; the controller is then ready at once. */
  initialState?: TimerState;
  now?: () => string;
  newId?: () => string;
}

export interface TimerSnapshot {
  state: TimerState;
  isReady: boolean;
  /** A stop for being away that waits for the user's choice. */
  away: AwayDecision | null;
}

/**
 * The one place where a user's timer changes. Every operation shows its new state at once, then
 * writes it, the session it closed and their queue entries in one commit; a failed commit
 * rejects the operation and writes nothing. Operations may overlap: each works on the state
 * left by the one called before it, and their commits land in call order.
 */
export function createTimerController(options: TimerControllerOptions = {}) {
  const {
    initialState,
    now = nowTimestamp,
    newId = newRecordId,
    getTimerState = pageStore.getTimerState,
    getAwayDecision = pageStore.getAwayDecision,
    isTimerAdopted = pageStore.isTimerAdopted,
    commit: commitToStore = pageStore.commit,
    listQueuedOperations = pageStore.listQueuedOperations,
  } = options;
  let owner = options.ownerUserId || LOCAL_OWNER;
  let snapshot: TimerSnapshot = { state: initialState ?? IDLE_TIMER_STATE, isReady: initialState !== undefined, away: null };
  // Set by the first own operation: from then on a stored state is adopted only once nothing of ours is queued.
  let hasOwnChange = false;
  // Counts own operations, so a hydration that read the store before one of them never undoes it.
  let ownChanges = 0;
  const listeners = new Set<() => void>();

  function update(changes: Partial<TimerSnapshot>) {
    snapshot = { ...snapshot, ...changes };
    for (const listener of listeners) listener();
  }

  /** Any change but an away stop retires a pending decision. Answers the period of work it closed, once written. */
  async function commit({ state, finished, deleted, at }: TimerChange, away: AwayDecision | null = null): Promise<Session | null> {
    update({ state, away });
    const operations: QueuedOperation[] = [];
    if (owner !== LOCAL_OWNER) {
      operations.push(
        newQueuedOperation({
          id: newId(),
          ownerUserId: owner,
          operation: "update",
          recordType: "activeTimerState",
          recordId: owner,
          payload: { ownerUserId: owner, state, updatedAt: at, away },
          at,
        }),
      );
    }
    if (deleted) {
      operations.push(
        newQueuedOperation({
          id: newId(),
          ownerUserId: deleted.ownerUserId,
          operation: "delete",
          recordType: "session",
          recordId: deleted.id,
          payload: deleted,
          at: deleted.updatedAt,
        }),
      );
    }
    if (finished) {
      operations.push(
        newQueuedOperation({
          id: newId(),
          ownerUserId: finished.ownerUserId,
          operation: "create",
          recordType: "session",
          recordId: finished.id,
          payload: finished,
          at: finished.updatedAt,
        }),
      );
    }
    await commitToStore({
      timerStates: [{ owner, state, updatedAt: at, away }],
      sessions: [finished, deleted].filter((session) => session != null),
      operations,
    });
    return finished;
  }

  function change(makeChange: (current: TimerState) => TimerChange, away: AwayDecision | null = null): Promise<Session | null> {
    hasOwnChange = true;
    ownChanges++;
    return commit(makeChange(snapshot.state), away);
  }

  return {
    getSnapshot: (): TimerSnapshot => snapshot,

    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    /**
     * Later operations and hydrations work for this owner. A new owner starts from the idle state,
     * not ready, with no own change, so nothing of the previous user's timer can be written under it.
     */
    setOwner(ownerUserId: string | undefined) {
      const next = ownerUserId || LOCAL_OWNER;
      if (next === owner) return;
      owner = next;
      hasOwnChange = false;
      update({ state: IDLE_TIMER_STATE, isReady: false, away: null });
    },

    async start(customer: Customer): Promise<void> {
      await change((current) => startTimer(current, customer, now(), owner, newId));
    },

    async pause(): Promise<void> {
      await change((current) => pauseTimer(current, now()));
    },

    async resume(): Promise<void> {
      await change((current) => resumeTimer(current, now()));
    },

    /** Stops the timer; `stoppedAt` is when the work ended, if earlier than now. Answers the session it closed. */
    goIdle(stoppedAt?: string): Promise<Session | null> {
      return change((current) => stopTimer(current, stoppedAt ?? now(), owner));
    },

    /**
     * Stops the timer for an absence noticed here (since `awaySince`) and answers whether it did;
     * the choice to keep or discard a running timer's away time stays pending until made or until
     * another timer change. A timer that another device started or changed last is left to that
     * device, whatever the signal: this one being untouched says nothing about the user working there.
     */
    async goAway(awaySince: string, signal: AwaySignal): Promise<boolean> {
      if (await isTimerAdopted(owner)) return false;
      const { change: stop, away } = awayStop(snapshot.state, awaySince, signal, owner, now());
      await change(() => stop, away);
      return true;
    },

    /** Applies the user's choice on the pending away time; nothing when none is pending or the timer moved on. */
    async decideAway(choice: AwayChoice): Promise<void> {
      const { away, state } = snapshot;
      const decided = away && decideAway(choice, away, state, now(), owner, newId);
      if (!decided) return;
      await change(() => decided);
    },

    async updateDescription(description: string): Promise<void> {
      await change((current) => describeTimer(current, description, now()));
    },

    /**
     * Adopts the stored state unless an own change may be newer: after one, only when asked to
     * respect the queue and nothing of this owner's timer is waiting in it; never when an own
     * operation was made while reading. Does nothing once `isDiscarded` answers true.
     */
    async hydrate(respectQueue: boolean, isDiscarded: () => boolean = () => false): Promise<void> {
      const hydratingOwner = owner;
      const changesBefore = ownChanges;
      let adopted: { state: TimerState; away: AwayDecision | null } | undefined;
      try {
        const [stored, storedAway] = await Promise.all([getTimerState(hydratingOwner), getAwayDecision(hydratingOwner)]);
        let adopt = !hasOwnChange;
        if (!adopt && respectQueue && hydratingOwner !== LOCAL_OWNER) {
          const queue = await listQueuedOperations(hydratingOwner);
          adopt = !queue.some((entry) => entry.recordType === "activeTimerState");
        }
        if (adopt && ownChanges === changesBefore) adopted = { state: stored, away: storedAway };
      } catch (error) {
        if (isDiscarded() || owner !== hydratingOwner) return;
        console.error("[timer] failed to hydrate persisted state:", error);
      }
      // The owner may have changed meanwhile; the previous owner's state must not come back.
      if (isDiscarded() || owner !== hydratingOwner) return;
      update(adopted ? { ...adopted, isReady: true } : { isReady: true });
    },
  };
}

export type TimerController = ReturnType<typeof createTimerController>;
