/** Turning a confirmed import preview into records, written and queued in batches. */

import { writeBatches, type BatchWriteOptions } from "../batchedWrite";
import { newRecordId, nowTimestamp, type Customer, type Session } from "../records";
import { isCurrencyCode, sessionSchema } from "../validation";
import { customersByName, type ImportPreview } from "./importPlan";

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

/** Writes an import's records, each as a "create", in batches (see `writeBatches`). */
export function writeImport(records: ImportRecords, options: BatchWriteOptions): Promise<number> {
  return writeBatches(
    {
      customers: records.customers.map((record) => ({ operation: "create", record })),
      sessions: records.sessions.map((record) => ({ operation: "create", record })),
    },
    options,
  );
}
