import {
  IDLE_TIMER_STATE,
  LOCAL_OWNER,
  newQueuedOperation,
  newRecordId,
  nowTimestamp,
  type Customer,
  type TimerState,
} from "./records";
import * as pageStore from "./store";
import { describeTimer, pauseTimer, resumeTimer, startTimer, stopTimer, type TimerChange } from "./timerTransitions";

export type TimerStorage = Pick<
  pageStore.LocalStore,
  "getTimerState" | "saveTimerState" | "saveSessionLocal" | "enqueueOperation" | "listQueuedOperations"
>;

export interface TimerControllerOptions extends Partial<TimerStorage> {
  ownerUserId?: string;
  /** A state the page already loaded; the controller is then ready at once. */
  initialState?: TimerState;
  now?: () => string;
  nowMs?: () => number;
  newId?: () => string;
}

export interface TimerSnapshot {
  state: TimerState;
  isReady: boolean;
  /** The instant elapsed time is computed at. */
  tick: number;
}

/**
 * The one place where a user's timer changes. Every operation shows its new state at once, then
 * writes it and queues it (and the session it closed) one step after the other; a failed step
 * rejects the operation and skips the rest. Operations may overlap: each works on the state
 * left by the one called before it.
 */
export function createTimerController(options: TimerControllerOptions = {}) {
  const {
    initialState,
    now = nowTimestamp,
    nowMs = Date.now,
    newId = newRecordId,
    getTimerState = pageStore.getTimerState,
    saveTimerState = pageStore.saveTimerState,
    saveSessionLocal = pageStore.saveSessionLocal,
    enqueueOperation = pageStore.enqueueOperation,
    listQueuedOperations = pageStore.listQueuedOperations,
  } = options;
  let owner = options.ownerUserId || LOCAL_OWNER;
  let snapshot: TimerSnapshot = { state: initialState ?? IDLE_TIMER_STATE, isReady: initialState !== undefined, tick: nowMs() };
  // Set by the first own operation: from then on a stored state is adopted only once nothing of ours is queued.
  let hasOwnChange = false;
  const listeners = new Set<() => void>();

  function update(changes: Partial<TimerSnapshot>) {
    snapshot = { ...snapshot, ...changes };
    for (const listener of listeners) listener();
  }

  function refreshElapsed() {
    update({ tick: nowMs() });
  }

  async function commit({ state, finished, at }: TimerChange): Promise<void> {
    update({ state });
    const committingOwner = owner;
    await saveTimerState(state, committingOwner, at);
    if (committingOwner !== LOCAL_OWNER) {
      await enqueueOperation(
        newQueuedOperation({
          id: newId(),
          ownerUserId: committingOwner,
          operation: "update",
          recordType: "activeTimerState",
          recordId: committingOwner,
          payload: { ownerUserId: committingOwner, state, updatedAt: at },
          at,
        }),
      );
    }
    if (finished) {
      await saveSessionLocal(finished);
      await enqueueOperation(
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
  }

  function change(makeChange: (current: TimerState) => TimerChange): Promise<void> {
    hasOwnChange = true;
    return commit(makeChange(snapshot.state));
  }

  return {
    getSnapshot: (): TimerSnapshot => snapshot,

    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    /** Later operations and hydrations work for this owner. */
    setOwner(ownerUserId: string | undefined) {
      owner = ownerUserId || LOCAL_OWNER;
    },

    refreshElapsed,

    async start(customer: Customer): Promise<void> {
      await change((current) => startTimer(current, customer, now(), owner, newId));
      refreshElapsed();
    },

    async pause(): Promise<void> {
      await change((current) => pauseTimer(current, now()));
      refreshElapsed();
    },

    async resume(): Promise<void> {
      await change((current) => resumeTimer(current, now()));
      refreshElapsed();
    },

    /** Stops the timer; `stoppedAt` is when the work ended, if earlier than now. */
    goIdle(stoppedAt?: string): Promise<void> {
      return change((current) => stopTimer(current, stoppedAt ?? now(), owner));
    },

    updateDescription(description: string): Promise<void> {
      return change((current) => describeTimer(current, description, now()));
    },

    /**
     * Adopts the stored state unless an own change may be newer: after one, only when asked to
     * respect the queue and nothing of this owner's timer is waiting in it. Does nothing once
     * `isDiscarded` answers true.
     */
    async hydrate(respectQueue: boolean, isDiscarded: () => boolean = () => false): Promise<void> {
      const hydratingOwner = owner;
      let adopted: TimerState | undefined;
      try {
        const stored = await getTimerState(hydratingOwner);
        let adopt = !hasOwnChange;
        if (!adopt && respectQueue && hydratingOwner !== LOCAL_OWNER) {
          const queue = await listQueuedOperations(hydratingOwner);
          adopt = !queue.some((entry) => entry.recordType === "activeTimerState");
        }
        if (adopt) adopted = stored;
      } catch (error) {
        if (isDiscarded()) return;
        console.error("[timer] failed to hydrate persisted state:", error);
      }
      if (isDiscarded()) return;
      update(adopted ? { state: adopted, isReady: true } : { isReady: true });
    },
  };
}

export type TimerController = ReturnType<typeof createTimerController>;
