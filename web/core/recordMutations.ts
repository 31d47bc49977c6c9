import {
  newQueuedOperation,
  newRecordId,
  nowTimestamp,
  type Customer,
  type QueuedOperationKind,
  type QueuedRecord,
  type Session,
  type TimerState,
} from "./records";
import { findOverlaps, trimAll, type Overlap } from "./sessionOverlap";
import type { LocalStore } from "./store";
import { isCurrencyCode, sessionSchema } from "./validation";

type DashboardRecord = Extract<QueuedRecord, { recordType: "customer" | "session" }>;

export interface CustomerFormValues {
  name: string;
  hourlyRate: number;
  currency: string;
  isPinned: boolean;
}

/** A session form's values, with start and end already converted to instants. */
export interface SessionFormValues {
  customerId: string;
  startedAt: string;
  endedAt: string;
  description: string;
}

/**
 * What a session submit did: saved, refused with the message to show, held back because it
 * overlaps other work (with whether every overlapped session can be trimmed), or nothing
 * (unknown customer).
 */
export type SessionSubmitResult =
  | { status: "saved"; session: Session }
  | { status: "invalid"; message: string }
  | { status: "overlap"; overlaps: Overlap[]; canTrim: boolean }
  | { status: "unknown-customer" };

/**
 * The work a submitted session is checked against, and the user's answer once asked: "trim"
 * cuts the overlapped sessions back, "keep" saves the session as it is.
 */
export interface OverlapGuard {
  sessions: readonly Session[];
  timer: TimerState;
  nowMs: number;
  resolution?: "trim" | "keep";
}

/**
 * A delete or an archive as written, so it can be undone: the record as it was (`before`) and as
 * the change left it (`after`).
 */
export type UndoableChange =
  | { recordType: "customer"; before: Customer; after: Customer }
  | { recordType: "session"; before: Session; after: Session };

export interface RecordMutationOptions {
  /** The signed-in user. */
  ownerUserId: string;
  store: Pick<LocalStore, "commit">;
  now?: () => string;
  newId?: () => string;
}

/** The dashboard's record changes: each writes the record and queues exactly one operation for it, in one commit. */
export function createRecordMutations({ ownerUserId, store, now = nowTimestamp, newId = newRecordId }: RecordMutationOptions) {
  function operationFor(operation: QueuedOperationKind, queueOwner: string, record: DashboardRecord, at: string) {
    return newQueuedOperation({ ...record, id: newId(), ownerUserId: queueOwner, operation, recordId: record.payload.id, at });
  }

  async function writeCustomer(operation: QueuedOperationKind, customer: Customer, unchangedSince?: Customer): Promise<Customer> {
    await store.commit({
      customers: [customer],
      operations: [operationFor(operation, ownerUserId, { recordType: "customer", payload: customer }, customer.updatedAt)],
      unchangedSince: unchangedSince && { customers: [unchangedSince] },
    });
    return customer;
  }

  /** The session and any sessions trimmed for it, each queued as its own change, in one commit. */
  async function writeSession(operation: QueuedOperationKind, session: Session, trimmed: readonly Session[] = [], unchangedSince?: Session): Promise<Session> {
    const queued = (kind: QueuedOperationKind, record: Session) =>
      operationFor(kind, record.ownerUserId, { recordType: "session", payload: record }, record.updatedAt);
    await store.commit({
      sessions: [...trimmed, session],
      operations: [...trimmed.map((record) => queued("update", record)), queued(operation, session)],
      unchangedSince: unchangedSince && { sessions: [unchangedSince] },
    });
    return session;
  }

  /**
   * Validates, then (with a guard) looks for overlapped work, before anything is written; a
   * refused or held-back session is neither stored nor queued.
   */
  async function submitSession(operation: QueuedOperationKind, session: Session, guard?: OverlapGuard): Promise<SessionSubmitResult> {
    const checked = sessionSchema.safeParse(session);
    if (!checked.success) return { status: "invalid", message: checked.error.issues[0]?.message ?? "Invalid session." };
    const candidate = { ...session, endedAt: session.endedAt ?? session.startedAt };
    const overlaps = guard && session.endedAt !== null ? findOverlaps(candidate, guard.sessions, guard.timer, guard.nowMs) : [];
    if (overlaps.length === 0 || guard?.resolution === "keep") return { status: "saved", session: await writeSession(operation, session) };
    const trimmed = trimAll(overlaps, candidate, session.updatedAt);
    if (guard?.resolution === "trim" && trimmed) return { status: "saved", session: await writeSession(operation, session, trimmed) };
    return { status: "overlap", overlaps, canTrim: trimmed !== undefined };
  }

  return {
    onSaveCustomer(values: CustomerFormValues): Promise<Customer> {
      const at = now();
      return writeCustomer("create", {
        id: newId(),
        ownerUserId,
        name: values.name,
        hourlyRate: values.hourlyRate,
        currency: values.currency,
        isActive: true,
        isPinned: values.isPinned,
        deletedAt: null,
        createdAt: at,
        updatedAt: at,
      });
    },

    onUpdateCustomer(customer: Customer, values: CustomerFormValues): Promise<Customer> {
      const { name, hourlyRate, currency, isPinned } = values;
      return writeCustomer("update", { ...customer, name, hourlyRate, currency, isPinned, isActive: true, updatedAt: now() });
    },

    onTogglePinned(customer: Customer): Promise<Customer> {
      return writeCustomer("update", { ...customer, isPinned: !customer.isPinned, updatedAt: now() });
    },

    onArchiveCustomer(customer: Customer): Promise<Customer> {
      const at = now();
      return writeCustomer("delete", { ...customer, isActive: false, deletedAt: at, updatedAt: at });
    },

    onRestoreCustomer(customer: Customer): Promise<Customer> {
      return writeCustomer("update", { ...customer, isActive: true, deletedAt: null, updatedAt: now() });
    },

    async onSubmitManualSession(values: SessionFormValues, customers: Customer[], guard?: OverlapGuard): Promise<SessionSubmitResult> {
      const customer = customers.find((candidate) => candidate.id === values.customerId);
      if (!customer) return { status: "unknown-customer" };
      const at = now();
      return submitSession("create", {
        id: newId(),
        ownerUserId,
        customerId: customer.id,
        startedAt: values.startedAt,
        endedAt: values.endedAt,
        description: values.description.trim(),
        source: "manual",
        hourlyRateSnapshot: customer.hourlyRate,
        currencySnapshot: customer.currency,
        clientCreatedId: newId(),
        createdAt: at,
        updatedAt: at,
        deletedAt: null,
      }, guard);
    },

    /**
     * Rate and currency follow a newly chosen customer; otherwise the session keeps its snapshots,
     * except a currency that is not a three-letter code (typed before the customer form checked
     * it), which gives way to the customer's current one so the session can be edited at all.
     */
    async onSubmitSessionEdit(session: Session, values: SessionFormValues, customers: Customer[], guard?: OverlapGuard): Promise<SessionSubmitResult> {
      const customer = customers.find((candidate) => candidate.id === values.customerId);
      if (!customer) return { status: "unknown-customer" };
      const customerChanged = customer.id !== session.customerId;
      return submitSession("update", {
        ...session,
        customerId: customer.id,
        startedAt: values.startedAt,
        endedAt: values.endedAt,
        description: values.description,
        hourlyRateSnapshot: customerChanged ? customer.hourlyRate : session.hourlyRateSnapshot,
        currencySnapshot: customerChanged || !isCurrencyCode(session.currencySnapshot) ? customer.currency : session.currencySnapshot,
        updatedAt: now(),
      }, guard);
    },

    onDelete(session: Session): Promise<Session> {
      const at = now();
      return writeSession("delete", { ...session, deletedAt: at, updatedAt: at });
    },

    /**
     * Writes the record back as it was, as a new update queued like any edit, so the cloud and
     * every device follow. Fails with `RecordChangedError`, writing nothing, once the stored record
     * is no longer the one the change left: a newer change from elsewhere is kept, not undone.
     */
    undo(change: UndoableChange): Promise<Customer | Session> {
      const at = now();
      return change.recordType === "customer"
        ? writeCustomer("update", { ...change.before, updatedAt: at }, change.after)
        : writeSession("update", { ...change.before, updatedAt: at }, [], change.after);
    },
  };
}

export type RecordMutations = ReturnType<typeof createRecordMutations>;
