// Measurements run inside the page, against Chromium's own IndexedDB; the runner prints them.
import { sortCustomersByPinnedThenName } from "../../../web/core/customers/customerDisplay";
import { planImport, readImportFile } from "../../../web/core/import/importPlan";
import { importRecords, writeImport } from "../../../web/core/import/importWrite";
import { newQueuedOperation, type Customer, type Session } from "../../../web/core/records";
import { appDb, commit, listQueuedOperations, listSessions } from "../../../web/core/store";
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

/** A Toggl Track detailed report: a day per row across 55 years, 40 clients, quoted descriptions. */
function togglReport(rows: number): string {
  const lines = ["User,Email,Client,Project,Task,Description,Billable,Start date,Start time,End date,End time,Duration,Tags,Amount (USD)"];
  for (let index = 0; index < rows; index++) {
    const day = new Date(Date.UTC(1990, 0, 1) + index * 86_400_000).toISOString().slice(0, 10);
    lines.push(`Ana,ana@example.com,Client ${index % 40},Site,,"Entry ${index}, ""draft""",Yes,${day},09:00:00,${day},10:30:00,01:30:00,,150.00`);
  }
  return `\uFEFF${lines.join("\r\n")}\r\n`;
}

const bench = {
  async seed(count: number, owner = OWNER) {
    const db = await appDb.open();
    const transaction = db.transaction(["sessions", "syncQueue"], "readwrite");
    for (let index = 0; index < count; index++) {
      const made = { ...session(index), ownerUserId: owner };
      void transaction.objectStore("sessions").put(made);
      void transaction.objectStore("syncQueue").put(
        newQueuedOperation({
          id: crypto.randomUUID(),
          ownerUserId: owner,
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

  /**
   * An import as the panel runs it, each run into a fresh account: read the file, plan the preview
   * against the account's records, build and write them in batches with their queue entries. The
   * whole, and each stage apart, where its time goes.
   */
  async importCsv(runs: number, rows: number) {
    const text = togglReport(rows);
    const times = { total: [] as number[], read: [] as number[], plan: [] as number[], build: [] as number[], write: [] as number[] };
    for (let run = 0; run < runs; run++) {
      const ownerUserId = `importer-${run}`;
      const customers: Customer[] = [];
      const stage = async <T>(name: keyof typeof times, work: () => Promise<T> | T): Promise<T> => {
        const started = performance.now();
        const result = await work();
        times[name].push(performance.now() - started);
        return result;
      };
      await stage("total", async () => {
        const file = await stage("read", () => readImportFile(text));
        const preview = await stage("plan", async () => planImport(file, { customers, sessions: await listSessions(ownerUserId), timeZone: "Pacific/Auckland" }));
        const records = await stage("build", () => importRecords(preview, { ownerUserId, existingCustomers: customers, answers: new Map() }));
        const written = await stage("write", () => writeImport(records, { store: { commit }, ownerUserId }));
        if (written !== rows) throw new Error(`imported ${written} of ${rows}`);
      });
    }
    return times;
  },

  /** The platform's part alone: the same number of sessions and queue entries in one raw transaction. */
  rawWrite(runs: number, rows: number) {
    let run = 0;
    return timed(runs, () => bench.seed(rows, `raw-writer-${run++}`));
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
