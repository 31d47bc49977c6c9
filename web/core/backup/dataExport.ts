/** All of a user's data in one JSON file, and reading it back: merged by id, or copied under new ids. */

import * as z from "zod/mini";
import { writeBatches, type BatchWriteOptions } from "../batchedWrite";
import { completeTimerPreferences, newRecordId, type Customer, type Session, type StoredTimerPreferences, type TimerPreferences } from "../records";
import { instantOf, isDateTimeWithOffset, sessionSchema } from "../validation";

export const EXPORT_FORMAT = "zentimo-export";
export const EXPORT_VERSION = 1;
export const EXPORT_MIME_TYPE = "application/json";
/** A file larger than this is refused before it is read. */
export const MAX_EXPORT_BYTES = 50 * 1024 * 1024;
/** Customers and sessions together; a file holding more is refused whole. */
export const MAX_EXPORT_RECORDS = 200_000;

export interface DataExport {
  format: typeof EXPORT_FORMAT;
  version: typeof EXPORT_VERSION;
  exportedAt: string;
  /** The account the data came from. */
  ownerUserId: string;
  customers: Customer[];
  sessions: Session[];
  preferences: TimerPreferences;
}

/** Every customer and session of the owner, archived and deleted ones included, with this device's preferences. */
export function buildExport(
  ownerUserId: string,
  data: { customers: readonly Customer[]; sessions: readonly Session[]; preferences: TimerPreferences },
  exportedAt: string,
): DataExport {
  return {
    format: EXPORT_FORMAT,
    version: EXPORT_VERSION,
    exportedAt,
    ownerUserId,
    customers: data.customers.filter((customer) => customer.ownerUserId === ownerUserId),
    sessions: data.sessions.filter((session) => session.ownerUserId === ownerUserId),
    preferences: data.preferences,
  };
}

/** "zentimo-export-2026-12-16.json", by the local day of the export. */
export function exportFileName(exportedAt: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `zentimo-export-${exportedAt.getFullYear()}-${pad(exportedAt.getMonth() + 1)}-${pad(exportedAt.getDate())}.json`;
}

export class ExportFileError extends Error {}

const id = z.string().check(z.minLength(1));
const dateTime = z.string().check(z.refine(isDateTimeWithOffset, { message: "Invalid date-time" }));
// Customers are stored as the cloud gives them, so the currency is not held to three letters here.
const customerSchema: z.ZodMiniType<Customer> = z.strictObject({
  id,
  ownerUserId: id,
  name: z.string(),
  hourlyRate: z.number().check(z.minimum(0)),
  currency: z.string(),
  isActive: z.boolean(),
  isPinned: z.boolean(),
  deletedAt: z.nullable(dateTime),
  createdAt: dateTime,
  updatedAt: dateTime,
});

const envelopeSchema = z.object({
  format: z.literal(EXPORT_FORMAT),
  version: z.number(),
  exportedAt: dateTime,
  ownerUserId: id,
  customers: z.array(z.unknown()),
  sessions: z.array(z.unknown()),
  preferences: z.optional(z.record(z.string(), z.unknown())),
});

export interface RefusedRecord {
  /** "Customer 3" or "Session 12": the record's place in the file, counting from 1. */
  place: string;
  reason: string;
}

export interface ReadExport {
  data: DataExport;
  refused: RefusedRecord[];
}

function problemOf(error: z.core.$ZodError): string {
  const [issue] = error.issues;
  if (!issue) return "Invalid record";
  if (issue.code === "unrecognized_keys") return `Unknown field ${issue.keys.map((key) => `"${key}"`).join(", ")}`;
  return `${issue.path.length > 0 ? `${issue.path.join(".")}: ` : ""}${issue.message}`;
}

/**
 * Reads an export: refuses the whole file when it is not one of ours, of a newer version, or
 * too large; refuses single records that break the record rules (and sessions whose customer the
 * file lacks), each with its place in the file.
 */
export function readExport(text: string, maxRecords = MAX_EXPORT_RECORDS): ReadExport {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new ExportFileError("The file is not a Zentimo export: it is not JSON.");
  }
  const envelope = envelopeSchema.safeParse(parsed);
  if (!envelope.success) throw new ExportFileError("The file is not a Zentimo export.");
  const { version, exportedAt, ownerUserId, customers, sessions, preferences } = envelope.data;
  if (version > EXPORT_VERSION) throw new ExportFileError("The export was made by a newer version of Zentimo. Update Zentimo, then restore it.");
  if (customers.length + sessions.length > maxRecords) {
    throw new ExportFileError(`The export holds more than ${maxRecords.toLocaleString("en-US")} customers and sessions.`);
  }

  const refused: RefusedRecord[] = [];
  const data: DataExport = {
    format: EXPORT_FORMAT,
    version: EXPORT_VERSION,
    exportedAt,
    ownerUserId,
    customers: [],
    sessions: [],
    preferences: completeTimerPreferences(preferences as StoredTimerPreferences | undefined),
  };
  customers.forEach((record, index) => {
    const checked = customerSchema.safeParse(record);
    if (checked.success) data.customers.push(checked.data);
    else refused.push({ place: `Customer ${index + 1}`, reason: problemOf(checked.error) });
  });
  const customerIds = new Set(data.customers.map((customer) => customer.id));
  sessions.forEach((record, index) => {
    const checked = sessionSchema.safeParse(record);
    if (!checked.success) refused.push({ place: `Session ${index + 1}`, reason: problemOf(checked.error) });
    else if (!customerIds.has(checked.data.customerId)) refused.push({ place: `Session ${index + 1}`, reason: "Its customer is not in the file" });
    else data.sessions.push(checked.data);
  });
  return { data, refused };
}

export interface RestorePlan {
  /** The export is of the signed-in account: records merge by id; otherwise they are copied under new ids. */
  sameAccount: boolean;
  /** Records new to this device. */
  created: { customers: Customer[]; sessions: Session[] };
  /** Records this device holds in an older version; the export's newer one replaces them. */
  replaced: { customers: Customer[]; sessions: Session[] };
  /** Records this device holds in the same or a newer version; they stay as they are. */
  kept: number;
  preferences: TimerPreferences;
}

export interface RestoreContext {
  ownerUserId: string;
  customers: readonly Customer[];
  sessions: readonly Session[];
  newId?: () => string;
}

/** The records of `incoming` that are new, or newer than the device's copy (`updatedAt` compared as instants). */
function mergeById<Record extends Customer | Session>(incoming: readonly Record[], local: readonly Record[]) {
  const byId = new Map(local.map((record) => [record.id, record]));
  const created: Record[] = [];
  const replaced: Record[] = [];
  let kept = 0;
  for (const record of incoming) {
    const stored = byId.get(record.id);
    if (!stored) created.push(record);
    else if (instantOf(record.updatedAt) > instantOf(stored.updatedAt)) replaced.push(record);
    else kept++;
  }
  return { created, replaced, kept };
}

/**
 * What restoring the export would write. Into the account it came from: merged by id, the newer
 * `updatedAt` winning. Into another account (ids are shared by every account of a cloud): every
 * customer and session under a new id and the signed-in owner, sessions following their
 * customer's new id, with a new `clientCreatedId`.
 */
export function planRestore(data: DataExport, context: RestoreContext): RestorePlan {
  const { ownerUserId, newId = newRecordId } = context;
  if (data.ownerUserId === ownerUserId) {
    const customers = mergeById(data.customers, context.customers);
    const sessions = mergeById(data.sessions, context.sessions);
    return {
      sameAccount: true,
      created: { customers: customers.created, sessions: sessions.created },
      replaced: { customers: customers.replaced, sessions: sessions.replaced },
      kept: customers.kept + sessions.kept,
      preferences: data.preferences,
    };
  }
  const newCustomerIds = new Map<string, string>();
  const customers = data.customers.map((customer) => {
    const copy = { ...customer, id: newId(), ownerUserId };
    newCustomerIds.set(customer.id, copy.id);
    return copy;
  });
  const sessions = data.sessions.map((session) => {
    const copyId = newId();
    // A session closed by the timer carries its id as its client id; a copy keeps that pairing.
    const clientCreatedId = session.clientCreatedId === session.id ? copyId : newId();
    return { ...session, id: copyId, clientCreatedId, ownerUserId, customerId: newCustomerIds.get(session.customerId)! };
  });
  return { sameAccount: false, created: { customers, sessions }, replaced: { customers: [], sessions: [] }, kept: 0, preferences: data.preferences };
}

/** Writes a restore's records in batches: new ones as created, replaced ones as updated. Answers how many sessions were written. */
export function writeRestore(plan: RestorePlan, options: BatchWriteOptions): Promise<number> {
  const created = "create" as const;
  const updated = "update" as const;
  return writeBatches(
    {
      customers: [...plan.created.customers.map((record) => ({ operation: created, record })), ...plan.replaced.customers.map((record) => ({ operation: updated, record }))],
      sessions: [...plan.created.sessions.map((record) => ({ operation: created, record })), ...plan.replaced.sessions.map((record) => ({ operation: updated, record }))],
    },
    options,
  );
}
