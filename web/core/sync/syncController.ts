import { nowTimestamp, type QueuedOperation } from "../records";
import { AUTH_SIGN_OUT_FAILED_EVENT, AUTH_SIGNING_OUT_EVENT, SYNC_COMPLETE_EVENT, SYNC_QUEUE_CHANGED_EVENT, TIMER_CONTINUED_ELSEWHERE_EVENT } from "../events";
import type { LocalStore } from "../store";
import { activeTimerStateFromRow, awayFromRow, customerFromRow, sessionFromRow } from "./pull";
import { planBatches, supersededTimerStates } from "./batches";
import type { CloudRow, CloudTable } from "./rows";

export type SyncStatus = "synced" | "offline" | "syncing" | "error";
export type PullScope = "all" | "activeTimerState";

export interface BackendError {
  message?: string;
  code?: string;
}

/**
 * The cloud calls of a run; each answers an error value rather than throwing. `status` is the
 * HTTP status, 0 when no answer came (the cloud out of reach): that is no refusal, only a wait.
 */
export interface SyncBackend {
  /** Insert-or-update of rows with the same columns on the table's primary key, all or none. */
  upsert(table: CloudTable, rows: CloudRow[]): Promise<{ error: BackendError | null; status: number }>;
  /**
   * One page of the owner's rows, every column, in key order: at most `limit` rows from `offset`
   * (the cloud may answer fewer). With `count`, `total` tells how many rows the owner has.
   */
  select(table: CloudTable, owner: string, page: ReadPage): Promise<{ data: CloudRow[] | null; error: BackendError | null; status: number; total?: number | null }>;
  /**
   * Change notices on the owner's rows of the three tables. `onJoined` runs on every join of the
   * channel, the first and each one after the connection was lost. Returns the removal.
   */
  subscribe?(owner: string, handlers: { onChange: () => void; onJoined: () => void }): () => void;
}

export interface ReadPage {
  offset: number;
  limit: number;
  count?: boolean;
}

/** How far a full pull has read the owner's sessions; `total` is null while the cloud has not told it. */
export interface PullProgress {
  received: number;
  total: number | null;
}

/** Rows asked for in one read: the hosted service answers at most 1,000 by default. */
export const PULL_PAGE_ROWS = 1000;

export type SyncStore = Pick<
  LocalStore,
  | "listQueuedOperations"
  | "removeQueuedOperation"
  | "removeQueuedOperations"
  | "markQueuedOperationFailed"
  | "savePulledRecords"
  | "saveRemoteTimerState"
  | "listOwnedRecords"
>;

/** A queue entry the cloud refused for good: every later change waits behind it. */
export interface BlockedEntry {
  id: string;
  recordType: QueuedOperation["recordType"];
  operation: QueuedOperation["operation"];
  message: string;
}

export interface SyncSnapshot {
  syncStatus: SyncStatus;
  blockedEntry: BlockedEntry | null;
}

export interface SyncNowOptions {
  pullScope?: PullScope;
  silent?: boolean;
}

export interface SyncControllerOptions {
  ownerUserId: string;
  backend: SyncBackend;
  store: SyncStore;
  /** Where the page-wide notices travel; the page's window. */
  events: EventTarget;
  isOnline: () => boolean;
  now?: () => string;
  onRecordsPulled?: () => unknown;
  /** Told as a full pull begins and after each page of sessions it reads, so a long first pull can show how far it is. */
  onPullProgress?: (progress: PullProgress) => void;
  /** The poll of the timer row; 0 or less turns it off. */
  pollIntervalMs?: number;
}

const PUSH_FAILED = "Failed to push queued operation";

/**
 * Refusals that retrying cannot mend: a malformed or conflicting row (400, 409, 422) or a data
 * error of PostgreSQL's classes 22 and 23. Network failures, 401, 403 and 5xx may pass later.
 */
export function isPermanentRefusal(status: number, error: BackendError): boolean {
  return status === 400 || status === 409 || status === 422 || /^2[23]/.test(error.code ?? "");
}

function sameRecord(a: object, b: object): boolean {
  const aFields = Object.entries(a);
  return aFields.length === Object.keys(b).length && aFields.every(([key, value]) => Object.is(value, (b as Record<string, unknown>)[key]));
}

/** The pulled records that differ from the stored ones with their ids. */
function changedOnly<T extends { id: string }>(pulled: T[], stored: T[]): T[] {
  const storedById = new Map(stored.map((record) => [record.id, record]));
  return pulled.filter((record) => {
    const current = storedById.get(record.id);
    return !current || !sameRecord(record, current);
  });
}

function errorMessage(error: unknown): string {
  return error instanceof Error && error.message ? error.message : PUSH_FAILED;
}

/** A call that got no answer: the run ends "offline", the changes wait on this device. */
class CloudUnreachable extends Error {}

type SendFailure = { message: string; permanent: boolean; unreachable: boolean };

/**
 * Keeps the local store and the owner's cloud rows in step. A run pushes the queue oldest first,
 * consecutive rows of one table in one request, and stops at the first failure; only an emptied queue is followed by a pull that overwrites
 * the local copies. Triggers during a run collapse into one re-run after it.
 */
export function createSyncController(options: SyncControllerOptions) {
  const { ownerUserId: owner, backend, store, events, isOnline, now = nowTimestamp, onRecordsPulled, onPullProgress } = options;
  const pollIntervalMs = options.pollIntervalMs ?? 3000;

  let snapshot: SyncSnapshot = { syncStatus: "synced", blockedEntry: null };
  let running = false;
  let rerunRequested = false;
  let stopped = false;
  // Set while the cloud was out of reach: the next pull is a full one.
  let missedChanges = false;
  // The `updated_at` of the invalid timer row last logged.
  let loggedInvalidTimerRow: string | undefined;
  const listeners = new Set<() => void>();

  function update(changes: Partial<SyncSnapshot>) {
    const next = { ...snapshot, ...changes };
    if (next.syncStatus === snapshot.syncStatus && next.blockedEntry === snapshot.blockedEntry) return;
    snapshot = next;
    for (const listener of listeners) listener();
  }

  /** One request; a failure comes back as a value, never thrown. */
  async function send(table: CloudTable, rows: CloudRow[]): Promise<SendFailure | undefined> {
    try {
      const { error, status } = await backend.upsert(table, rows);
      if (error) return { message: error.message || PUSH_FAILED, permanent: isPermanentRefusal(status, error), unreachable: status === 0 };
    } catch (thrown) {
      return { message: errorMessage(thrown), permanent: false, unreachable: true };
    }
    return undefined;
  }

  /**
   * Pushes the queue in order, in batches, up to the first failure; a refusal for good becomes the
   * blocked entry. A refused batch is pushed again row by row, so the failure lands on the entry
   * that caused it and the ones before it go through, as if every row had travelled alone.
   * Throws `CloudUnreachable` when a request got no answer.
   */
  async function push(): Promise<void> {
    const queue = await store.listQueuedOperations(owner);
    const superseded = supersededTimerStates(queue);
    if (superseded.size > 0) await store.removeQueuedOperations([...superseded]);
    let blocked: BlockedEntry | null = null;
    let unreachable = false;
    // A pushed batch leaves the queue while the next one travels: should the page end between the
    // two, its rows are only pushed again, which an upsert takes as it is.
    let removing: Promise<void> = Promise.resolve();
    try {
      batches: for (const batch of planBatches(queue.filter((entry) => !superseded.has(entry.id)), now)) {
        if (stopped) return;
        const failure = batch.rows.length > 1 ? await send(batch.table, batch.rows) : undefined;
        if (batch.rows.length > 1 && !failure) {
          await removing;
          removing = store.removeQueuedOperations(batch.entries.map((entry) => entry.id));
          continue;
        }
        await removing;
        for (const [index, entry] of batch.entries.entries()) {
          if (stopped) return;
          const alone = await send(batch.table, [batch.rows[index]]);
          if (alone) {
            await store.markQueuedOperationFailed(entry.id, alone.message);
            unreachable = alone.unreachable;
            if (alone.permanent) blocked = { id: entry.id, recordType: entry.recordType, operation: entry.operation, message: alone.message };
            break batches;
          }
          await store.removeQueuedOperation(entry.id);
        }
      }
    } finally {
      await removing;
    }
    update({ blockedEntry: blocked });
    if (unreachable) throw new CloudUnreachable();
  }

  function rowsOf(result: { data: CloudRow[] | null; error: BackendError | null; status: number }): CloudRow[] {
    if (result.error) throw result.status === 0 ? new CloudUnreachable() : new Error(result.error.message || PUSH_FAILED);
    return result.data ?? [];
  }

  /**
   * The owner's rows of a table, page after page in key order, so a cloud that caps the rows of a
   * read still hands over all of them. Rows are never removed there (a deletion is a row with
   * `deleted_at`), so a row written meanwhile can only move later ones on: one may come twice, the
   * later copy winning, and the count each page brings keeps reading until every row has come.
   */
  async function readAll(table: CloudTable, onPage?: (progress: PullProgress) => void): Promise<CloudRow[]> {
    const rows: CloudRow[] = [];
    for (;;) {
      const page = await backend.select(table, owner, { offset: rows.length, limit: PULL_PAGE_ROWS, count: true });
      const data = rowsOf(page);
      for (const row of data) rows.push(row);
      const total = typeof page.total === "number" ? page.total : null;
      onPage?.({ received: rows.length, total });
      // Without a count only an empty page tells the end: a short one may be the cloud's cap.
      if (data.length === 0 || (total !== null && rows.length >= total)) return rows;
    }
  }

  /**
   * The cloud's timer row replaces the stored one only when it is the newer change; when it ends
   * a period this device was timing, that period is saved and the page is told.
   */
  async function pullTimerRow(rows: CloudRow[]): Promise<boolean> {
    if (rows.length === 0) return false;
    const remote = activeTimerStateFromRow(rows[0]);
    if ("problems" in remote) {
      skipInvalidTimerRow(rows[0], remote.problems);
      return false;
    }
    const { saved, savedSession } = await store.saveRemoteTimerState({ ...remote.state, away: awayFromRow(rows[0]) }, owner);
    if (savedSession) events.dispatchEvent(new Event(TIMER_CONTINUED_ELSEWHERE_EVENT));
    return saved;
  }

  /**
   * A timer row this page cannot take (a bad currency typed on another device) must not stop the
   * customers and sessions from arriving: it is left out, and logged once per change of the row.
   */
  function skipInvalidTimerRow(row: CloudRow, problems: string[]) {
    const key = String(row.updated_at);
    if (key === loggedInvalidTimerRow) return;
    loggedInvalidTimerRow = key;
    console.warn(`[sync] skipped the cloud's timer row of ${key}, which is not a valid timer state:`, problems.join("; "));
  }

  /** True unless it was a poll that found the timer row as stored: then the page has nothing new to show. */
  async function pull(scope: PullScope): Promise<boolean> {
    // The owner has one timer row.
    if (scope === "activeTimerState") return pullTimerRow(rowsOf(await backend.select("active_timer_states", owner, { offset: 0, limit: 1 })));
    // Every page of every table has arrived before anything is written: a read cut off halfway
    // leaves the store as it was.
    onPullProgress?.({ received: 0, total: null });
    const [customerRows, sessionRows, timerRows] = await Promise.all([
      readAll("customers"),
      readAll("sessions", onPullProgress),
      readAll("active_timer_states"),
    ]);
    // Customers and sessions land together, before the timer row is checked. A record that is
    // already stored as the cloud has it is left alone: most pulls change little or nothing.
    const stored = await store.listOwnedRecords(owner);
    await store.savePulledRecords(owner, {
      customers: changedOnly(customerRows.map(customerFromRow), stored.customers),
      sessions: changedOnly(sessionRows.map(sessionFromRow), stored.sessions),
    });
    await pullTimerRow(timerRows);
    return true;
  }

  async function syncNow({ pullScope = "all", silent = false }: SyncNowOptions = {}): Promise<void> {
    if (stopped) return;
    if (running) {
      // A poll is dropped: the next one comes within seconds. Were it to ask for a re-run, a full
      // pull slower than the poll's interval would be followed by another, for ever.
      if (!(silent && pullScope === "activeTimerState")) rerunRequested = true;
      return;
    }
    if (!isOnline()) {
      update({ syncStatus: "offline" });
      return;
    }
    running = true;
    if (!silent) update({ syncStatus: "syncing" });
    try {
      await push();
      if (stopped) return;
      const remaining = await store.listQueuedOperations(owner);
      if (stopped) return;
      if (remaining.length > 0) {
        // Entries without an error were queued while the push ran; their re-run comes.
        if (remaining.some((entry) => entry.lastError !== null)) update({ syncStatus: "error" });
        return;
      }
      // The poll runs every few seconds, hidden window or not: an unchanged timer row must cost
      // the page no reload, no event and no render.
      // After the cloud was out of reach, whatever run reaches it first fetches everything that
      // changed meanwhile, as the network's return does.
      const scope = missedChanges ? "all" : pullScope;
      if (await pull(scope)) {
        if (scope === "all") missedChanges = false;
        if (stopped) return;
        await onRecordsPulled?.();
        if (stopped) return;
        events.dispatchEvent(new Event(SYNC_COMPLETE_EVENT));
      }
      if (stopped) return;
      update({ syncStatus: "synced" });
    } catch (error) {
      if (stopped) return;
      if (error instanceof CloudUnreachable) {
        missedChanges = true;
        if (snapshot.syncStatus !== "offline") console.warn("[sync] the cloud cannot be reached; changes wait on this device");
        update({ syncStatus: "offline" });
        return;
      }
      console.error("[sync] failed:", error);
      update({ syncStatus: "error" });
    } finally {
      running = false;
      if (rerunRequested && !stopped && isOnline()) {
        rerunRequested = false;
        // Also tells the page's other listeners that the queue may have changed.
        events.dispatchEvent(new Event(SYNC_QUEUE_CHANGED_EVENT));
      }
    }
  }

  /** Attaches the triggers and runs once; answers their detach. */
  function attachTriggers(): () => void {
    const fullRun = () => void syncNow();
    const onOffline = () => update({ syncStatus: "offline" });
    let poll: ReturnType<typeof setInterval> | undefined;
    let unsubscribe: (() => void) | undefined;

    events.addEventListener("online", fullRun);
    events.addEventListener("offline", onOffline);
    events.addEventListener(SYNC_QUEUE_CHANGED_EVENT, fullRun);
    if (pollIntervalMs > 0) {
      poll = setInterval(() => {
        if (!stopped && isOnline()) void syncNow({ pullScope: "activeTimerState", silent: true });
      }, pollIntervalMs);
    }
    if (isOnline() && backend.subscribe) {
      unsubscribe = backend.subscribe(owner, {
        onChange: () => {
          if (!stopped) fullRun();
        },
        // Changes made before the channel was live (between the start's read and the first join,
        // or while a lost connection was down) sent no notice: every join fetches them.
        onJoined: () => {
          if (!stopped) fullRun();
        },
      });
    }
    fullRun();
    return () => {
      events.removeEventListener("online", fullRun);
      events.removeEventListener("offline", onOffline);
      events.removeEventListener(SYNC_QUEUE_CHANGED_EVENT, fullRun);
      if (poll !== undefined) clearInterval(poll);
      unsubscribe?.();
    };
  }

  /**
   * Attaches the triggers and runs once; answers the detach that ends the controller. A sign-out
   * stops it before the session goes; a sign-out that failed starts it again.
   */
  function start(): () => void {
    let detachTriggers: (() => void) | undefined = attachTriggers();

    function onSigningOut() {
      stopped = true;
      detachTriggers?.();
      detachTriggers = undefined;
      update({ syncStatus: "synced" });
    }

    function onSignOutFailed() {
      if (detachTriggers) return;
      stopped = false;
      detachTriggers = attachTriggers();
    }

    events.addEventListener(AUTH_SIGNING_OUT_EVENT, onSigningOut);
    events.addEventListener(AUTH_SIGN_OUT_FAILED_EVENT, onSignOutFailed);
    return () => {
      events.removeEventListener(AUTH_SIGNING_OUT_EVENT, onSigningOut);
      events.removeEventListener(AUTH_SIGN_OUT_FAILED_EVENT, onSignOutFailed);
      detachTriggers?.();
      detachTriggers = undefined;
    };
  }

  return {
    getSnapshot: (): SyncSnapshot => snapshot,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    syncNow,
    start,
    /** Tries the refused entry again with a full run. */
    retryBlocked: (): Promise<void> => syncNow(),
    /** Gives up the refused entry (the caller has asked the user) and lets the ones behind it through. */
    async dropBlocked(): Promise<void> {
      const blocked = snapshot.blockedEntry;
      if (!blocked) return;
      await store.removeQueuedOperation(blocked.id);
      update({ blockedEntry: null });
      await syncNow();
    },
  };
}

export type SyncController = ReturnType<typeof createSyncController>;
