/** What an import of another tracker's file would create, skip and refuse, before anything is written. */

import type { Customer, Session } from "../records";
import { instantOf } from "../validation";
import { parseCsv } from "./csvText";
import { dateOrderOf, parseAmount, parseDate, parseHours, parseTime, type DateOrder } from "./importFields";
import { wallTimeToInstant } from "./localTime";
import { readTrackerRows, type ImportRow, type TrackerFormat } from "./trackerFormats";

/** Where rows without a start time begin on their day, local time. */
export const LAID_OUT_START_HOUR = 9;

export interface ImportFile {
  format: TrackerFormat;
  rows: ImportRow[];
  decimalComma: boolean;
}

/** Reads and recognises a file; throws `ImportFileError` with the message to show. */
export function readImportFile(text: string): ImportFile {
  const table = parseCsv(text);
  const { format, rows } = readTrackerRows(table);
  return { format, rows, decimalComma: table.delimiter === ";" };
}

export interface PlannedSession {
  line: number;
  customerName: string;
  startedAtMs: number;
  endedAtMs: number;
  description: string;
  /** The file's rate for the row; the customer's when the file has none. */
  hourlyRate: number | null;
  currency: string | null;
}

export interface NewCustomerPlan {
  name: string;
  /** From the file; null when the user has to say. */
  hourlyRate: number | null;
  currency: string | null;
}

export interface SkippedRow {
  line: number;
  customerName: string;
  startedAtMs: number;
  endedAtMs: number;
}

export interface RefusedRow {
  line: number;
  reason: string;
}

export interface ImportPreview {
  format: TrackerFormat;
  /** "unknown" until the user has said how the file's dates are ordered; nothing is planned meanwhile. */
  dateOrder: DateOrder | "unknown" | "not-needed";
  sessions: PlannedSession[];
  newCustomers: NewCustomerPlan[];
  duplicates: SkippedRow[];
  refused: RefusedRow[];
  /** Some rows had no start time and were laid end to end from 09:00 on their day. */
  laidOut: boolean;
}

export interface ImportContext {
  customers: readonly Customer[];
  sessions: readonly Session[];
  timeZone: string;
  /** The user's answer when the file's dates do not tell their order. */
  dateOrder?: DateOrder;
}

const nameKey = (name: string) => name.trim().toLocaleLowerCase();
const sessionKey = (customer: string, startMs: number, endMs: number) => `${customer}\u0000${startMs}\u0000${endMs}`;

/** The customer a name means: an active one first, else an archived one of that name. */
export function customersByName(customers: readonly Customer[]): Map<string, Customer> {
  const byName = new Map<string, Customer>();
  const ordered = [...customers].sort((a, b) => Number(a.deletedAt === null) - Number(b.deletedAt === null));
  for (const customer of ordered) byName.set(nameKey(customer.name), customer);
  return byName;
}

/** What one row means, or why it is refused. */
type RowReading =
  | { session: Omit<PlannedSession, "startedAtMs" | "endedAtMs">; start: number; end: number | null; hours: number; day: string }
  | { refused: string };

function readRow(row: ImportRow, order: DateOrder | null, timeZone: string, decimalComma: boolean): RowReading {
  const customerName = (row.client || row.project).trim();
  if (!customerName) return { refused: "No client or project" };
  const startDate = parseDate(row.startDate, order);
  if (!startDate) return { refused: row.startDate ? `Start date "${row.startDate}" is not a date` : "No start date" };
  let startTime = { hour: LAID_OUT_START_HOUR, minute: 0, second: 0 };
  if (row.startTime) {
    const parsed = parseTime(row.startTime);
    if (!parsed) return { refused: `Start time "${row.startTime}" is not a time` };
    startTime = parsed;
  }
  const start = wallTimeToInstant({ ...startDate, ...startTime }, timeZone);

  let end: number | null = null;
  if (row.endTime) {
    const endDate = row.endDate ? parseDate(row.endDate, order) : startDate;
    if (!endDate) return { refused: `End date "${row.endDate}" is not a date` };
    const endTime = parseTime(row.endTime);
    if (!endTime) return { refused: `End time "${row.endTime}" is not a time` };
    end = wallTimeToInstant({ ...endDate, ...endTime }, timeZone);
  }
  let hours: number | null = null;
  if (end === null) {
    hours = parseHours(row.hours, decimalComma);
    if (hours === null) return { refused: row.hours ? `Hours "${row.hours}" is not a number` : "No end time or hours" };
    if (hours <= 0) return { refused: "The entry has no time" };
  } else if (end <= start) {
    return { refused: "The end is not after the start" };
  }

  const worked = end === null ? hours! : (end - start) / 3_600_000;
  let hourlyRate = row.rate ? parseAmount(row.rate, decimalComma) : null;
  if (hourlyRate === null && row.amount) {
    const amount = parseAmount(row.amount, decimalComma);
    if (amount !== null) hourlyRate = Math.round((amount / worked) * 100) / 100;
  }
  if (hourlyRate !== null && hourlyRate < 0) return { refused: "The rate is negative" };

  const project = row.client && row.project ? row.project : "";
  const description = [project, row.description].filter(Boolean).join(": ");
  const day = `${startDate.year}-${startDate.month}-${startDate.day}`;
  const session = { line: row.line, customerName, description, hourlyRate, currency: row.currency || null };
  // A row with a start time but only hours ends that many hours later; one without is laid out by the caller.
  if (end === null && row.startTime) end = start + Math.round(worked * 3_600_000);
  return { session, start, end, hours: worked, day };
}

/**
 * Plans an import against the owner's records: which sessions it creates (rows without a start
 * time laid end to end from 09:00 local on their day, in file order), which customers it adds,
 * which rows duplicate a stored session or an earlier row (same customer, start and end as
 * instants) and which rows are refused, with their line numbers. Writes nothing.
 */
export function planImport(file: ImportFile, context: ImportContext): ImportPreview {
  const detected = dateOrderOf(file.rows.flatMap((row) => [row.startDate, row.endDate]));
  const preview: ImportPreview = {
    format: file.format,
    dateOrder: detected === "unknown" && context.dateOrder ? context.dateOrder : detected,
    sessions: [],
    newCustomers: [],
    duplicates: [],
    refused: [],
    laidOut: false,
  };
  if (preview.dateOrder === "unknown") return preview;
  const order = preview.dateOrder === "not-needed" ? null : preview.dateOrder;

  const existing = customersByName(context.customers);
  const taken = new Set<string>();
  for (const session of context.sessions) {
    if (session.deletedAt !== null || session.endedAt === null) continue;
    taken.add(sessionKey(session.customerId, instantOf(session.startedAt), instantOf(session.endedAt)));
  }
  const newCustomers = new Map<string, NewCustomerPlan>();
  const dayCursor = new Map<string, number>();

  for (const row of file.rows) {
    const reading = readRow(row, order, context.timeZone, file.decimalComma);
    if ("refused" in reading) {
      preview.refused.push({ line: row.line, reason: reading.refused });
      continue;
    }
    let { start, end } = reading;
    if (end === null) {
      preview.laidOut = true;
      start = dayCursor.get(reading.day) ?? start;
      end = start + Math.round(reading.hours * 3_600_000);
      dayCursor.set(reading.day, end);
    }
    const { customerName } = reading.session;
    const key = nameKey(customerName);
    const known = existing.get(key);
    const identity = sessionKey(known ? known.id : `new:${key}`, start, end);
    if (taken.has(identity)) {
      preview.duplicates.push({ line: row.line, customerName, startedAtMs: start, endedAtMs: end });
      continue;
    }
    taken.add(identity);
    if (!known) {
      const plan = newCustomers.get(key) ?? { name: customerName, hourlyRate: null, currency: null };
      plan.hourlyRate ??= reading.session.hourlyRate;
      plan.currency ??= reading.session.currency;
      newCustomers.set(key, plan);
    }
    preview.sessions.push({ ...reading.session, startedAtMs: start, endedAtMs: end });
  }
  preview.newCustomers = [...newCustomers.values()];
  return preview;
}
