// Measurements run inside the page, against Chromium's own IndexedDB; the runner prints them.
import { sortCustomersByPinnedThenName } from "../../../web/core/customers/customerDisplay";
import { newQueuedOperation, type Customer, type Session } from "../../../web/core/records";
import { appDb, listQueuedOperations, listSessions } from "../../../web/core/store";
import { createTimerController } from "../../../web/core/timer/timerController";

const OWNER = "u1";
const BASE_MS = Date.parse("2024-01-01T00:00:00.000Z");

function customer(index: number): Customer {
  return {
    id: `customer-${index}`,
    ownerUserId: OWNER,
    name: `Client ${(index * 7919) % 1000}`,
    hourlyRate: 80,
    currency: "EUR",
    isActive: true,
    isPinned: index % 10 === 0,
    deletedAt: null,
    createdAt: "2024-01-01T00:00:00.000Z",
    updatedAt: "2024-01-01T00:00:00.000Z",
  };
}

// Spread over two years in a shuffled order, so the sorts have work to do.
const instant = (index: number) => new Date(BASE_MS + ((index * 7_368_787) % 20_000) * 3_600_000).toISOString();

function session(index: number): Session {
  return {
    id: crypto.randomUUID(),
    ownerUserId: OWNER,
    customerId: `customer-${index % 50}`,
    startedAt: instant(index),
    endedAt: new Date(Date.parse(instant(index)) + 1_800_000).toISOString(),
    description: `Work item ${index}`,
    source: "timer",
    hourlyRateSnapshot: 80,
    currencySnapshot: "EUR",
    clientCreatedId: crypto.randomUUID(),
    createdAt: instant(index),
    updatedAt: instant(index),
    deletedAt: null,
  };
}

async function timed(runs: number, work: () => Promise<unknown> | unknown): Promise<number[]> {
  const times: number[] = [];
  for (let run = 0; run < runs; run++) {
    const started = performance.now();
    await work();
    times.push(performance.now() - started);
  }
  return times;
}

const bench = {
  async seed(count: number) {
    const db = await appDb.open();
    const transaction = db.transaction(["sessions", "syncQueue"], "readwrite");
    for (let index = 0; index < count; index++) {
      const made = session(index);
      void transaction.objectStore("sessions").put(made);
      void transaction.objectStore("syncQueue").put(
        newQueuedOperation({
          id: crypto.randomUUID(),
          ownerUserId: OWNER,
          operation: "create",
          recordType: "session",
          recordId: made.id,
          payload: made,
          at: made.createdAt,
        }),
      );
    }
    await transaction.done;
  },

  /** The platform's part alone: reading the owner's rows through the index, unsorted. */
  async ownerIndexRead(runs: number, storeName: "sessions" | "syncQueue") {
    const db = await appDb.open();
    return timed(runs, () => db.getAllFromIndex(storeName, "ownerUserId", IDBKeyRange.only(OWNER)));
  },

  listSessions: (runs: number) => timed(runs, () => listSessions(OWNER)),
  listAllSessions: (runs: number) => timed(runs, () => listSessions()),
  listQueuedOperations: (runs: number) => timed(runs, () => listQueuedOperations(OWNER)),

  /** Pause and resume alternately: one state write and one queue entry each. */
  async timerCommit(runs: number) {
    const timer = createTimerController({ ownerUserId: OWNER, initialState: { kind: "idle" } });
    await timer.start(customer(1));
    let paused = false;
    return timed(runs, async () => {
      await (paused ? timer.resume() : timer.pause());
      paused = !paused;
    });
  },

  /** Switching customers: the state and a closed session, each written and queued. */
  async timerSwitch(runs: number) {
    const timer = createTimerController({ ownerUserId: OWNER, initialState: { kind: "idle" } });
    let next = 0;
    return timed(runs, () => timer.start(customer(next++ % 2)));
  },

  sortCustomers(runs: number) {
    const customers = Array.from({ length: 1000 }, (_, index) => customer(index));
    return timed(runs, () => sortCustomersByPinnedThenName(customers));
  },
};

declare global {
  interface Window {
    bench: typeof bench;
  }
}
window.bench = bench;
