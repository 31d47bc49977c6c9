import type { QueuedOperation } from "../records";
import { CLOUD_TABLES, type CloudRecordType, type CloudTable } from "./columns";

export type RecordType = QueuedOperation["recordType"];
export type { CloudTable };
/** A row as the cloud's REST interface sends and takes it: column names to JSON values. */
export type CloudRow = Record<string, unknown>;

export const TABLES = Object.keys(CLOUD_TABLES) as CloudTable[];

/** The table of each record type; a queued record type without one does not compile. */
export const TABLE_OF = Object.fromEntries(TABLES.map((table) => [CLOUD_TABLES[table].recordType, table])) as Record<CloudRecordType, CloudTable>;

/** The column an upsert resolves a conflict on: each table's primary key. */
export const PRIMARY_KEY_OF = Object.fromEntries(TABLES.map((table) => [table, CLOUD_TABLES[table].primaryKey])) as Record<CloudTable, string>;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const LEGACY_ID = /^(customer|session)-[a-z0-9]+-[a-z0-9]+$/i;

/**
 * Maps a legacy local id ("customer-abc-123") to a stable UUID, since the cloud keys rows by
 * UUID; anything else, UUIDs included, is returned as it is.
 */
export function normaliseLegacyId(value: unknown): unknown {
  if (typeof value !== "string" || UUID.test(value) || !LEGACY_ID.test(value)) return value;
  let hash = 0x811c9dc5;
  let digits = "";
  for (let r = 0; r < 32; r++) {
    hash ^= value.charCodeAt(r % value.length) + r;
    hash = Math.imul(hash, 0x01000193) >>> 0;
    digits += ((hash >>> (4 * (r % 4))) & 0xf).toString(16);
  }
  return `${digits.slice(0, 8)}-${digits.slice(8, 12)}-4${digits.slice(13, 16)}-8${digits.slice(17, 20)}-${digits.slice(20, 32)}`;
}

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function plusOneMs(timestamp: string): string {
  return new Date(Date.parse(timestamp) + 1).toISOString();
}

/**
 * The row an entry pushes. The payload may use the page's field names or the cloud's column
 * names; fields outside the table's columns are dropped. `now` dates a delete that carries no
 * deletion time.
 */
export function buildRow(entry: QueuedOperation, now: () => string): CloudRow {
  const payload: unknown = entry.payload;
  const row: CloudRow = {};
  if (isPlainRecord(payload)) {
    for (const { field, column } of CLOUD_TABLES[TABLE_OF[entry.recordType]].columns) {
      if (field in payload) row[column] = payload[field];
      else if (column in payload) row[column] = payload[column];
    }
    if (entry.recordType === "customer" && "id" in row) row.id = normaliseLegacyId(row.id);
    if (entry.recordType === "session") {
      if ("id" in row) row.id = normaliseLegacyId(row.id);
      if ("customer_id" in row) row.customer_id = normaliseLegacyId(row.customer_id);
      const { started_at: start, ended_at: end } = row;
      // A session that does not end after it starts is refused by the cloud; it gets the shortest span.
      if (typeof start === "string" && typeof end === "string" && !Number.isNaN(Date.parse(start)) && !Number.isNaN(Date.parse(end)) && Date.parse(end) <= Date.parse(start)) {
        row.ended_at = plusOneMs(start);
      }
    }
    if (entry.recordType === "activeTimerState" && isPlainRecord(row.state) && (row.state.kind === "running" || row.state.kind === "paused")) {
      row.state = {
        ...row.state,
        customerId: normaliseLegacyId(row.state.customerId),
        clientCreatedId: normaliseLegacyId(row.state.clientCreatedId),
      };
    }
  }
  if (entry.operation === "delete") {
    row.id = normaliseLegacyId(entry.recordId);
    row.deleted_at = row.deleted_at ?? now();
  }
  return row;
}
