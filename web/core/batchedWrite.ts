import { newQueuedOperation, newRecordId, type Customer, type QueuedOperationKind, type Session } from "./records";
import type { LocalStore } from "./store";

/** Sessions per store commit: small enough to show progress, large enough to keep a big file quick. */
export const BATCH_SESSIONS = 500;

export interface RecordChange<Record> {
  operation: QueuedOperationKind;
  record: Record;
}

export interface BatchWriteOptions {
  store: Pick<LocalStore, "commit">;
  /** Whose queue carries the changes. */
  ownerUserId: string;
  batchSize?: number;
  newId?: () => string;
  onProgress?: (written: number, total: number) => void;
}

/**
 * Writes many changed records in batches, each batch one store commit with the queue entries that
 * carry it to the cloud; the customers go with the first batch, so no session lands without its
 * customer. A failed batch stops the writing: the batches before it stay. The commits are relaxed:
 * a crash may cost the last batches, whole, and the same file then imports them again. Answers how
 * many sessions were written.
 */
export async function writeBatches(
  changes: { customers: readonly RecordChange<Customer>[]; sessions: readonly RecordChange<Session>[] },
  { store, ownerUserId, batchSize = BATCH_SESSIONS, newId = newRecordId, onProgress }: BatchWriteOptions,
): Promise<number> {
  const queued = ({ operation, record }: RecordChange<Customer> | RecordChange<Session>, recordType: "customer" | "session") =>
    newQueuedOperation({
      ...(recordType === "customer" ? { recordType, payload: record as Customer } : { recordType, payload: record as Session }),
      id: newId(),
      ownerUserId,
      operation,
      recordId: record.id,
      at: record.updatedAt,
    });
  const total = changes.sessions.length;
  let written = 0;
  let customers = changes.customers;
  do {
    const batch = changes.sessions.slice(written, written + batchSize);
    await store.commit(
      {
        customers: customers.map(({ record }) => record),
        sessions: batch.map(({ record }) => record),
        operations: [...customers.map((change) => queued(change, "customer")), ...batch.map((change) => queued(change, "session"))],
      },
      { durability: "relaxed" },
    );
    customers = [];
    written += batch.length;
    onProgress?.(written, total);
  } while (written < total);
  return written;
}
