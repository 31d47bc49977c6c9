import type { QueuedOperation } from "../records";

export type RecordType = QueuedOperation["recordType"];
export type CloudTable = "customers" | "sessions" | "active_timer_states";
/** A row as the cloud's REST interface sends and takes it: column names to JSON values. */
export type CloudRow = Record<string, unknown>;

export const TABLE_OF: Record<RecordType, CloudTable> = {
  customer: "customers",
  session: "sessions",
  activeTimerState: "active_timer_states",
};

/** The column an upsert resolves a conflict on: each table's primary key. */
export const PRIMARY_KEY_OF: Record<CloudTable, string> = {
  customers: "id",
  sessions: "id",
  active_timer_states: "owner_user_id",
};

/** Field to column, in column order. */
const COLUMN_MAPS: Record<RecordType, readonly (readonly [string, string])[]> = {
  customer: [
    ["id", "id"],
    ["ownerUserId", "owner_user_id"],
    ["name", "name"],
    ["hourlyRate", "hourly_rate"],
    ["currency", "currency"],
    ["isActive", "is_active"],
    ["isPinned", "is_pinned"],
    ["deletedAt", "deleted_at"],
    ["createdAt", "created_at"],
    ["updatedAt", "updated_at"],
  ],
  session: [
    ["id", "id"],
    ["ownerUserId", "owner_user_id"],
    ["customerId", "customer_id"],
    ["startedAt", "started_at"],
    ["endedAt", "ended_at"],
    ["description", "description"],
    ["source", "source"],
    ["hourlyRateSnapshot", "hourly_rate_snapshot"],
    ["currencySnapshot", "currency_snapshot"],
    ["clientCreatedId", "client_created_id"],
    ["deletedAt", "deleted_at"],
    ["createdAt", "created_at"],
    ["updatedAt", "updated_at"],
  ],
  activeTimerState: [
    ["ownerUserId", "owner_user_id"],
    ["state", "state"],
    ["updatedAt", "updated_at"],
  ],
};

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
    for (const [field, column] of COLUMN_MAPS[entry.recordType]) {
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
