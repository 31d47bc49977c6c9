/** Turning a confirmed import preview into records, written and queued in batches. */

import { newQueuedOperation, newRecordId, nowTimestamp, type Customer, type QueuedRecord, type Session } from "../records";
import type { LocalStore } from "../store";
import { isCurrencyCode, sessionSchema } from "../validation";
import { customersByName, type ImportPreview } from "./importPlan";

/** Sessions per store commit: small enough to show progress, large enough to keep a big file quick. */
export const IMPORT_BATCH_SIZE = 500;

/** The user's rate and currency for a customer the file names but does not price. */
export interface CustomerAnswer {
  hourlyRate: number;
  currency: string;
}

export interface ImportRecords {
  customers: Customer[];
  sessions: Session[];
}

export interface ImportRecordOptions {
  ownerUserId: string;
  existingCustomers: readonly Customer[];
  /** By customer name as the preview lists it. */
  answers: ReadonlyMap<string, CustomerAnswer>;
  now?: () => string;
  newId?: () => string;
}

/** Why a new customer cannot be created yet, or null when it can. */
export function customerAnswerProblem(answer: Partial<CustomerAnswer> | undefined): string | null {
  if (answer?.hourlyRate === undefined || !Number.isFinite(answer.hourlyRate) || answer.hourlyRate < 0) return "Enter a rate of 0 or more";
  if (!isCurrencyCode(answer.currency ?? "")) return "A currency needs three letters";
  return null;
}

/**
 * The customers and sessions of a preview: new customers with the file's rate and currency or the
 * user's answer, sessions as manual entries at the row's rate (or the customer's). Throws when a
 * new customer still lacks a rate or currency, or a session would not be valid.
 */
export function importRecords(preview: ImportPreview, options: ImportRecordOptions): ImportRecords {
  const { ownerUserId, answers, now = nowTimestamp, newId = newRecordId } = options;
  const at = now();
  const byName = customersByName(options.existingCustomers);
  const customers: Customer[] = [];
  for (const plan of preview.newCustomers) {
    const answer = answers.get(plan.name);
    const priced = { hourlyRate: answer?.hourlyRate ?? plan.hourlyRate ?? undefined, currency: answer?.currency ?? plan.currency ?? undefined };
    const problem = customerAnswerProblem(priced);
    if (problem) throw new Error(`${plan.name}: ${problem}`);
    const customer: Customer = {
      id: newId(),
      ownerUserId,
      name: plan.name,
      hourlyRate: priced.hourlyRate!,
      currency: priced.currency!,
      isActive: true,
      isPinned: false,
      deletedAt: null,
      createdAt: at,
      updatedAt: at,
    };
    customers.push(customer);
    byName.set(plan.name.trim().toLocaleLowerCase(), customer);
  }

  const sessions = preview.sessions.map((planned) => {
    const customer = byName.get(planned.customerName.trim().toLocaleLowerCase())!;
    // The file's currency goes with the file's rate; a row priced by neither takes the customer's.
    const filePriced = planned.hourlyRate !== null && planned.currency !== null && isCurrencyCode(planned.currency);
    const session: Session = {
      id: newId(),
      ownerUserId,
      customerId: customer.id,
      startedAt: new Date(planned.startedAtMs).toISOString(),
      endedAt: new Date(planned.endedAtMs).toISOString(),
      description: planned.description,
      source: "manual",
      hourlyRateSnapshot: filePriced ? planned.hourlyRate! : customer.hourlyRate,
      currencySnapshot: filePriced ? planned.currency! : customer.currency,
      clientCreatedId: newId(),
      createdAt: at,
      updatedAt: at,
      deletedAt: null,
    };
    const checked = sessionSchema.safeParse(session);
    if (!checked.success) throw new Error(`Line ${planned.line}: ${checked.error.issues[0]?.message ?? "Invalid session."}`);
    return session;
  });
  return { customers, sessions };
}

export interface ImportWriteOptions {
  store: Pick<LocalStore, "commit">;
  ownerUserId: string;
  batchSize?: number;
  newId?: () => string;
  onProgress?: (written: number, total: number) => void;
}

/**
 * Writes the records in batches, each batch one store commit with the queue entries that carry it
 * to the cloud; the new customers go with the first batch, so no session lands without its
 * customer. A failed batch stops the import: the batches before it stay (a second import of the
 * same file skips them as duplicates). Answers how many sessions were written.
 */
export async function writeImport(records: ImportRecords, options: ImportWriteOptions): Promise<number> {
  const { store, ownerUserId, batchSize = IMPORT_BATCH_SIZE, newId = newRecordId, onProgress } = options;
  const queued = (record: QueuedRecord & { payload: Customer | Session }) =>
    newQueuedOperation({ ...record, id: newId(), ownerUserId, operation: "create", recordId: record.payload.id, at: record.payload.updatedAt });
  const total = records.sessions.length;
  let written = 0;
  let customers = records.customers;
  do {
    const batch = records.sessions.slice(written, written + batchSize);
    await store.commit({
      customers,
      sessions: batch,
      operations: [
        ...customers.map((customer) => queued({ recordType: "customer", payload: customer })),
        ...batch.map((session) => queued({ recordType: "session", payload: session })),
      ],
    });
    customers = [];
    written += batch.length;
    onProgress?.(written, total);
  } while (written < total);
  return written;
}
