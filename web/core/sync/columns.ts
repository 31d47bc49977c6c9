/**
 * The cloud's tables as the pages know them: the record type each holds, its primary key, and its
 * columns with the page's field name, the column's SQL type and whether it may be null. Push rows
 * and pulled records are both made from it, and the hosted schema's check (supabase/tests/run)
 * compares it with the migrations and with zentimo-cloud's tables. It imports nothing, so that
 * check can read it on its own.
 */
export type ColumnType = "uuid" | "text" | "numeric" | "boolean" | "timestamp with time zone" | "jsonb";

export interface Column {
  readonly field: string;
  readonly column: string;
  readonly type: ColumnType;
  readonly nullable: boolean;
}

const column = <Field extends string>(field: Field, name: string, type: ColumnType, nullable = false) =>
  ({ field, column: name, type, nullable }) as const satisfies Column;
const TIMESTAMP = "timestamp with time zone";

/** In column order. */
export const CLOUD_TABLES = {
  customers: {
    recordType: "customer",
    primaryKey: "id",
    columns: [
      column("id", "id", "uuid"),
      column("ownerUserId", "owner_user_id", "uuid"),
      column("name", "name", "text"),
      column("hourlyRate", "hourly_rate", "numeric"),
      column("currency", "currency", "text"),
      column("isActive", "is_active", "boolean"),
      column("isPinned", "is_pinned", "boolean"),
      column("deletedAt", "deleted_at", TIMESTAMP, true),
      column("createdAt", "created_at", TIMESTAMP),
      column("updatedAt", "updated_at", TIMESTAMP),
    ],
  },
  sessions: {
    recordType: "session",
    primaryKey: "id",
    columns: [
      column("id", "id", "uuid"),
      column("ownerUserId", "owner_user_id", "uuid"),
      column("customerId", "customer_id", "uuid"),
      column("startedAt", "started_at", TIMESTAMP),
      column("endedAt", "ended_at", TIMESTAMP, true),
      column("description", "description", "text"),
      column("source", "source", "text"),
      column("hourlyRateSnapshot", "hourly_rate_snapshot", "numeric"),
      column("currencySnapshot", "currency_snapshot", "text"),
      column("clientCreatedId", "client_created_id", "text"),
      column("deletedAt", "deleted_at", TIMESTAMP, true),
      column("createdAt", "created_at", TIMESTAMP),
      column("updatedAt", "updated_at", TIMESTAMP),
    ],
  },
  active_timer_states: {
    recordType: "activeTimerState",
    primaryKey: "owner_user_id",
    columns: [
      column("ownerUserId", "owner_user_id", "uuid"),
      column("state", "state", "jsonb"),
      column("updatedAt", "updated_at", TIMESTAMP),
      column("away", "away", "jsonb", true),
    ],
  },
} as const;

export type CloudTable = keyof typeof CLOUD_TABLES;
export type CloudRecordType = (typeof CLOUD_TABLES)[CloudTable]["recordType"];
