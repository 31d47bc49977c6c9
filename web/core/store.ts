import { openDB, unwrap, type DBSchema, type IDBPDatabase } from "idb";
import { namespacedClientStorageKey } from "./auth/storageKey";
import { SYNC_QUEUE_CHANGED_EVENT, TIMER_PREFERENCES_CHANGED_EVENT } from "./events";
import { pendingAway } from "./timer/away";
import {
  completeTimerPreferences,
  IDLE_TIMER_STATE,
  LOCAL_OWNER,
  newQueuedOperation,
  newRecordId,
  nowTimestamp,
  type ActiveTimerState,
  type AwayDecision,
  type Customer,
  type QueuedOperation,
  type Session,
  type StoredTimerPreferences,
  type TimerPreferences,
  type TimerPreferencesChange,
  type TimerState,
} from "./records";
import { adoptNewerTimer } from "./timer/timerAdoption";
import { sortByTimestampText } from "./timestampOrder";

export interface TimerStateRow {
  /** "active:" followed by the owner id. */
  id: string;
  ownerUserId: string;
  state: TimerState;
  updatedAt: string;
  /** A pending away decision; rows written before these existed have none. */
  away?: AwayDecision | null;
  /** Taken from the cloud (another device's change) rather than written here. */
  adopted?: boolean;
}

/** What became of the cloud's timer row: taken or not, and the session of ours that it ended. */
export interface RemoteTimerOutcome {
  saved: boolean;
  savedSession: Session | null;
}

export interface TimerPreferencesRow {
  id: "timer";
  preferences: TimerPreferences;
  updatedAt: string;
}

export interface AppDbSchema extends DBSchema {
  customers: { key: string; value: Customer; indexes: Record<"ownerUserId" | "isActive" | "isPinned" | "deletedAt" | "updatedAt", string> };
  sessions: {
    key: string;
    value: Session;
    indexes: Record<"ownerUserId" | "customerId" | "startedAt" | "endedAt" | "deletedAt" | "updatedAt", string>;
  };
  timerState: { key: string; value: TimerStateRow; indexes: Record<"ownerUserId" | "updatedAt", string> };
  timerPreferences: { key: string; value: TimerPreferencesRow; indexes: Record<"updatedAt", string> };
  syncQueue: {
    key: string;
    value: QueuedOperation;
    indexes: Record<"ownerUserId" | "recordType" | "recordId" | "createdAt" | "updatedAt", string>;
  };
}

export type AppDatabase = IDBPDatabase<AppDbSchema>;

/** Stored versions of the three schema versions; existing databases carry these numbers. */
export const APP_DB_VERSION = 30;

// Each step only adds stores or indexes, so databases of any earlier version open with every record intact.
const SCHEMA_STEPS: { version: number; indexes: Record<string, string[]> }[] = [
  {
    version: 10,
    indexes: {
      customers: ["ownerUserId", "isActive", "isPinned", "deletedAt", "updatedAt"],
      sessions: ["ownerUserId", "customerId", "startedAt", "endedAt", "deletedAt", "updatedAt"],
      timerState: ["updatedAt"],
      syncQueue: ["recordType", "recordId", "createdAt", "updatedAt"],
    },
  },
  { version: 20, indexes: { timerState: ["ownerUserId"], syncQueue: ["ownerUserId"] } },
  { version: 30, indexes: { timerPreferences: ["updatedAt"] } },
];

export function appDbName(): string {
  return namespacedClientStorageKey("brakwell-time-tracker");
}

/**
 * Opens the page database, creating it or upgrading it to the current version. When another page
 * upgrades it, this connection closes at once (so that page's open is not blocked) and `onClosed`
 * is told, so the next operation opens the database again.
 */
export function openAppDb(name = appDbName(), onClosed: () => void = () => {}): Promise<AppDatabase> {
  // The steps name stores and indexes as data, so the upgrade works on the untyped handle.
  const opened = openDB(name, APP_DB_VERSION, {
    blocked() {
      console.warn("[store] waiting for another page to close the database before upgrading it");
    },
    blocking(_currentVersion, _blockedVersion, event) {
      (event.target as IDBDatabase).close();
      onClosed();
    },
    upgrade(db, oldVersion, _newVersion, transaction) {
      for (const step of SCHEMA_STEPS) {
        if (step.version <= oldVersion) continue;
        for (const [storeName, indexNames] of Object.entries(step.indexes)) {
          const store = db.objectStoreNames.contains(storeName)
            ? transaction.objectStore(storeName)
            : db.createObjectStore(storeName, { keyPath: "id" });
          for (const indexName of indexNames) store.createIndex(indexName, indexName);
        }
      }
    },
  });
  return opened as Promise<unknown> as Promise<AppDatabase>;
}

let pageDatabase: Promise<AppDatabase> | undefined;

function forgetPageDatabase(handle: Promise<AppDatabase>) {
  if (pageDatabase === handle) pageDatabase = undefined;
}

/** The page's database, opened on first use and kept open for the page's lifetime. */
export const appDb = {
  open(): Promise<AppDatabase> {
    // A failed open (storage unavailable, a newer build's database) is retried by the next
    // operation, and so is a connection closed for another page's upgrade.
    if (!pageDatabase) {
      const opening: Promise<AppDatabase> = openAppDb(appDbName(), () => forgetPageDatabase(opening)).catch(
        (error: unknown) => {
          forgetPageDatabase(opening);
          throw error;
        },
      );
      pageDatabase = opening;
    }
    return pageDatabase;
  },
};

export interface TimerStateWrite {
  owner: string;
  state: TimerState;
  updatedAt: string;
  away?: AwayDecision | null;
}

/** Records and queue entries written together: all of them, or none. */
export interface StoreCommit {
  customers?: readonly Customer[];
  sessions?: readonly Session[];
  timerStates?: readonly TimerStateWrite[];
  operations?: readonly QueuedOperation[];
  /**
   * Records that must still be stored at these versions (the instant of their `updatedAt`), or
   * nothing is written and the commit fails with `RecordChangedError`: a change made since, by a
   * pull of another device's or by another tab, is never overwritten with an older one's intent.
   */
  unchangedSince?: { customers?: readonly Customer[]; sessions?: readonly Session[] };
}

/** A conditional commit found a record changed since the version it was made against. */
export class RecordChangedError extends Error {
  constructor(readonly recordId: string) {
    super(`record ${recordId} has changed since`);
    this.name = "RecordChangedError";
  }
}

// Compared as instants: a copy pulled from the cloud may write the same time in another form.
const sameVersion = (stored: { updatedAt: string } | undefined, expected: { updatedAt: string }) =>
  stored !== undefined && Date.parse(stored.updatedAt) === Date.parse(expected.updatedAt);

const COMMIT_STORES = ["customers", "sessions", "timerState", "syncQueue"] as const;

/** A pull's writes per transaction: a user's change waits for one of them at most (a few hundred ms). */
const PULLED_RECORDS_PER_TRANSACTION = 500;

export interface CommitOptions {
  /**
   * "relaxed": complete once the operating system has the data rather than the disk. For bulk
   * writes whose records and queue entries go in the same commits, so a crash can cost the last
   * commits whole but never part of one.
   */
  durability?: "relaxed";
}

export interface LocalStoreOptions {
  database?: () => Promise<AppDatabase>;
  /** Where the change events are dispatched; the page's window by default. */
  events?: EventTarget;
  now?: () => string;
}

/** The named operations over the page database. */
export function createLocalStore({ database = appDb.open, events, now = nowTimestamp }: LocalStoreOptions = {}) {
  const notify = (type: string) => (events ?? window).dispatchEvent(new Event(type));

  /** The owner's records through the owner index, or every record in key order without an owner. */
  async function readOwned<Name extends "customers" | "sessions" | "syncQueue">(storeName: Name, owner?: string) {
    const db = await database();
    return owner
      ? db.getAllFromIndex(storeName, "ownerUserId", IDBKeyRange.only(owner))
      : db.getAll(storeName);
  }

  /**
   * Writes every record and queue entry in one transaction, so a change never lands without the
   * operation that carries it to the cloud (or the reverse), whatever interrupts the page.
   * Announces the queue change once, after the transaction has completed.
   */
  async function write(
    { customers = [], sessions = [], timerStates = [], operations = [], unchangedSince = {} }: StoreCommit,
    { durability }: CommitOptions,
  ): Promise<void> {
    const db = await database();
    const transaction = db.transaction(COMMIT_STORES, "readwrite", { durability });
    // The requests go to the stores bare, without a promise each: a failed one aborts the
    // transaction, whose end tells how all of them went.
    const [customerStore, sessionStore, timerStore, queueStore] = COMMIT_STORES.map((name) => unwrap(transaction.objectStore(name)));
    try {
      for (const [storeName, expected] of [["customers", unchangedSince.customers ?? []], ["sessions", unchangedSince.sessions ?? []]] as const) {
        for (const record of expected) {
          if (!sameVersion(await transaction.objectStore(storeName).get(record.id), record)) throw new RecordChangedError(record.id);
        }
      }
      for (const customer of customers) customerStore.put(customer);
      for (const session of sessions) sessionStore.put(session);
      for (const { owner, state, updatedAt, away = null } of timerStates) {
        timerStore.put({ id: `active:${owner}`, ownerUserId: owner, state, updatedAt, away });
      }
      for (const entry of operations) queueStore.put(entry);
    } catch (error) {
      // A write refused before it was queued (a record without an id) or a record changed since
      // must not let the others commit.
      transaction.abort();
      await transaction.done.catch(() => {});
      throw error;
    }
    await transaction.done;
    if (operations.length > 0) notify(SYNC_QUEUE_CHANGED_EVENT);
  }

  // Writes not yet completed: a page that navigates away aborts them.
  const writing = new Set<Promise<unknown>>();
  function tracked<T>(done: Promise<T>): Promise<T> {
    writing.add(done);
    const forget = () => void writing.delete(done);
    done.then(forget, forget);
    return done;
  }
  function commit(change: StoreCommit, options: CommitOptions = {}): Promise<void> {
    return tracked(write(change, options));
  }

  return {
    commit,

    /** Settles once every commit and preference write begun so far has completed or failed. */
    async whenWritten(): Promise<void> {
      await Promise.allSettled(writing);
    },

    saveTimerState(state: TimerState, owner: string = LOCAL_OWNER, updatedAt: string = now()): Promise<void> {
      return commit({ timerStates: [{ owner, state, updatedAt }] });
    },

    /**
     * Takes the cloud's timer row when it is the newer change (`adoptNewerTimer`) and no change of
     * this owner's timer is still queued; the period of ours that it ends is written as a session and
     * queued like a stop, unless that session is stored already (closed here or pulled from the
     * device that closed it). Checked and written in one transaction, so a change made meanwhile is
     * never overwritten. Answers whether the row was taken and the session it saved.
     */
    async saveRemoteTimerState(remote: ActiveTimerState, owner: string): Promise<RemoteTimerOutcome> {
      const db = await database();
      const transaction = db.transaction(["timerState", "sessions", "syncQueue"], "readwrite");
      const queue = transaction.objectStore("syncQueue");
      const queued = await queue.index("recordId").getAll(IDBKeyRange.only(owner));
      const waiting = queued.some((entry) => entry.recordType === "activeTimerState" && entry.ownerUserId === owner);
      const stored = await transaction.objectStore("timerState").get(`active:${owner}`);
      const adoption = waiting ? { adopt: false as const } : adoptNewerTimer(stored, remote, owner);
      let savedSession: Session | null = null;
      if (adoption.adopt) {
        // Marked as another device's: only a period this device last wrote is closed here when
        // replaced; a copy of another device's period is closed by that device, with its own end.
        await transaction.objectStore("timerState").put({ id: `active:${owner}`, ownerUserId: owner, state: remote.state, updatedAt: remote.updatedAt, away: remote.away ?? null, adopted: true });
        const replaced = stored?.adopted ? null : adoption.replaced;
        if (replaced && !(await transaction.objectStore("sessions").getKey(replaced.id))) {
          await transaction.objectStore("sessions").put(replaced);
          await queue.put(
            newQueuedOperation({ id: newRecordId(), ownerUserId: owner, operation: "create", recordType: "session", recordId: replaced.id, payload: replaced, at: replaced.updatedAt }),
          );
          savedSession = replaced;
        }
      }
      await transaction.done;
      if (savedSession) notify(SYNC_QUEUE_CHANGED_EVENT);
      return { saved: adoption.adopt, savedSession };
    },

    /**
     * Writes the cloud's copies of the owner's records, customers first, leaving out every record a
     * change of which is queued: that change, made while the pull was reading, is newer than the
     * copy and has yet to reach the cloud. The writes go in transactions of a few hundred records,
     * so the user's own changes are not held up behind a long first pull (every commit shares the
     * queue's store with these writes); a page left halfway keeps the copies written so far, and
     * the next pull writes the rest.
     */
    async savePulledRecords(owner: string, { customers = [], sessions = [] }: Pick<StoreCommit, "customers" | "sessions">): Promise<void> {
      const db = await database();
      const records = [...customers.map((record) => ["customers", record] as const), ...sessions.map((record) => ["sessions", record] as const)];
      for (let first = 0; first < records.length; first += PULLED_RECORDS_PER_TRANSACTION) {
        // Relaxed: the cloud keeps these copies, so a crash before they reach the disk costs only a
        // pull, and a first pull of thousands does not wait for the disk's flush.
        const transaction = db.transaction(["customers", "sessions", "syncQueue"], "readwrite", { durability: "relaxed" });
        const queued = await transaction.objectStore("syncQueue").index("ownerUserId").getAll(IDBKeyRange.only(owner));
        const waiting = new Set(queued.map((entry) => entry.recordId));
        // Bare requests, as in a commit: the transaction's end tells how all of them went.
        const stores = { customers: unwrap(transaction.objectStore("customers")), sessions: unwrap(transaction.objectStore("sessions")) };
        for (const [storeName, record] of records.slice(first, first + PULLED_RECORDS_PER_TRANSACTION)) {
          if (!waiting.has(record.id)) stores[storeName].put(record);
        }
        await transaction.done;
      }
    },

    /**
     * The owner's customers and sessions as stored, in key order and read in one transaction: what
     * the pull compares the cloud's copies with, by id, without the sort the screens' lists need.
     */
    async listOwnedRecords(owner: string): Promise<{ customers: Customer[]; sessions: Session[] }> {
      const db = await database();
      const transaction = db.transaction(["customers", "sessions"]);
      const [customers, sessions] = await Promise.all([
        transaction.objectStore("customers").index("ownerUserId").getAll(IDBKeyRange.only(owner)),
        transaction.objectStore("sessions").index("ownerUserId").getAll(IDBKeyRange.only(owner)),
        transaction.done,
      ]);
      return { customers, sessions };
    },

    async getTimerState(owner: string = LOCAL_OWNER): Promise<TimerState> {
      const db = await database();
      return (await db.get("timerState", `active:${owner}`))?.state ?? IDLE_TIMER_STATE;
    },

    /** Whether the owner's stored timer state came from another device rather than from this one. */
    async isTimerAdopted(owner: string = LOCAL_OWNER): Promise<boolean> {
      const db = await database();
      return (await db.get("timerState", `active:${owner}`))?.adopted === true;
    },

    /** The away decision waiting beside the owner's stored timer state, if it still belongs to it. */
    async getAwayDecision(owner: string = LOCAL_OWNER): Promise<AwayDecision | null> {
      const db = await database();
      const row = await db.get("timerState", `active:${owner}`);
      return row ? pendingAway(row.away, row.updatedAt) : null;
    },

    async getTimerPreferences(): Promise<TimerPreferences> {
      const db = await database();
      return completeTimerPreferences((await db.get("timerPreferences", "timer"))?.preferences);
    },

    saveTimerPreferences(preferences: StoredTimerPreferences, updatedAt: string = now()): Promise<void> {
      return tracked(
        (async () => {
          const db = await database();
          await db.put("timerPreferences", { id: "timer", preferences: completeTimerPreferences(preferences), updatedAt });
          notify(TIMER_PREFERENCES_CHANGED_EVENT);
        })(),
      );
    },

    /**
     * Applies the change to the stored preferences, read and written in one transaction, so two
     * changes made at once (in this page or in two) both land. Answers the preferences as stored.
     */
    updateTimerPreferences(change: TimerPreferencesChange, updatedAt: string = now()): Promise<TimerPreferences> {
      return tracked(
        (async () => {
          const db = await database();
          const transaction = db.transaction("timerPreferences", "readwrite");
          const stored = completeTimerPreferences((await transaction.store.get("timer"))?.preferences);
          const preferences = completeTimerPreferences(change(stored));
          await Promise.all([transaction.store.put({ id: "timer", preferences, updatedAt }), transaction.done]);
          notify(TIMER_PREFERENCES_CHANGED_EVENT);
          return preferences;
        })(),
      );
    },

    saveCustomerLocal(customer: Customer): Promise<void> {
      return commit({ customers: [customer] });
    },

    saveSessionLocal(session: Session): Promise<void> {
      return commit({ sessions: [session] });
    },

    /** Ascending id order; callers sort and filter. */
    async listCustomers(owner?: string): Promise<Customer[]> {
      return readOwned("customers", owner);
    },

    /** Newest start first, comparing the start as text. */
    async listSessions(owner?: string): Promise<Session[]> {
      return sortByTimestampText(await readOwned("sessions", owner), (session) => session.startedAt, "descending");
    },

    enqueueOperation(entry: QueuedOperation): Promise<void> {
      return commit({ operations: [entry] });
    },

    /** Oldest first by the text of `createdAt`; equal ones stay in id order (the sort is stable). */
    async listQueuedOperations(owner?: string): Promise<QueuedOperation[]> {
      return sortByTimestampText(await readOwned("syncQueue", owner), (entry) => entry.createdAt, "ascending");
    },

    async removeQueuedOperation(id: string): Promise<void> {
      const db = await database();
      await db.delete("syncQueue", id);
    },

    /** Removes the entries in one transaction: all of them, or none. */
    async removeQueuedOperations(ids: readonly string[]): Promise<void> {
      const db = await database();
      const transaction = db.transaction("syncQueue", "readwrite");
      await Promise.all([...ids.map((id) => transaction.store.delete(id)), transaction.done]);
    },

    async markQueuedOperationFailed(id: string, message: string): Promise<void> {
      const db = await database();
      const transaction = db.transaction("syncQueue", "readwrite");
      const entry = await transaction.store.get(id);
      if (entry) {
        await transaction.store.put({ ...entry, retryCount: entry.retryCount + 1, lastError: message, updatedAt: now() });
      }
      await transaction.done;
    },
  };
}

export type LocalStore = ReturnType<typeof createLocalStore>;

const pageStore = createLocalStore();

export const {
  commit,
  whenWritten,
  saveTimerState,
  saveRemoteTimerState,
  savePulledRecords,
  listOwnedRecords,
  getTimerState,
  getAwayDecision,
  isTimerAdopted,
  getTimerPreferences,
  saveTimerPreferences,
  updateTimerPreferences,
  saveCustomerLocal,
  saveSessionLocal,
  listCustomers,
  listSessions,
  enqueueOperation,
  listQueuedOperations,
  removeQueuedOperation,
  removeQueuedOperations,
  markQueuedOperationFailed,
} = pageStore;
