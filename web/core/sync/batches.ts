import type { QueuedOperation } from "../records";
import { buildRow, PRIMARY_KEY_OF, TABLE_OF, type CloudRow, type CloudTable } from "./rows";

/** Queue entries pushed as one request: one table, rows with the same columns, in queue order. */
export interface PushBatch {
  table: CloudTable;
  entries: QueuedOperation[];
  rows: CloudRow[];
}

/** Rows and bytes of one request, well inside the cloud's request body limit of 1 MiB. */
export const BATCH_ROWS = 250;
export const BATCH_BYTES = 256 * 1024;

/**
 * The timer-row entries a later entry of the same owner's timer row replaces: the cloud keeps one
 * row per user, so only the newest queued state needs to travel.
 */
export function supersededTimerStates(queue: readonly QueuedOperation[]): Set<string> {
  const newest = new Map<string, string>();
  for (const entry of queue) if (entry.recordType === "activeTimerState") newest.set(entry.ownerUserId, entry.id);
  const superseded = new Set<string>();
  for (const entry of queue) {
    if (entry.recordType === "activeTimerState" && newest.get(entry.ownerUserId) !== entry.id) superseded.add(entry.id);
  }
  return superseded;
}

/**
 * Splits the queue, in its order, into requests: consecutive upserts of one table whose rows have
 * the same columns share one (a bulk upsert writes NULL for a column a row lacks), up to the row
 * and byte budgets; a row whose key is already in the request starts a new one (a bulk upsert may
 * not touch a row twice). A delete travels alone.
 */
export function planBatches(queue: readonly QueuedOperation[], now: () => string): PushBatch[] {
  const batches: PushBatch[] = [];
  let open: { batch: PushBatch; columns: string; bytes: number; keys: Set<unknown> } | undefined;
  for (const entry of queue) {
    const table = TABLE_OF[entry.recordType];
    const row = buildRow(entry, now);
    const columns = Object.keys(row).join(",");
    const bytes = JSON.stringify(row).length + 1;
    const key = row[PRIMARY_KEY_OF[table]];
    const joins =
      open !== undefined &&
      entry.operation !== "delete" &&
      open.batch.table === table &&
      open.columns === columns &&
      open.batch.rows.length < BATCH_ROWS &&
      open.bytes + bytes <= BATCH_BYTES &&
      !open.keys.has(key);
    if (open && joins) {
      open.batch.entries.push(entry);
      open.batch.rows.push(row);
      open.bytes += bytes;
      open.keys.add(key);
      continue;
    }
    const batch: PushBatch = { table, entries: [entry], rows: [row] };
    batches.push(batch);
    open = entry.operation === "delete" ? undefined : { batch, columns, bytes, keys: new Set([key]) };
  }
  return batches;
}
