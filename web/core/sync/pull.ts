import type { ActiveTimerState, AwayDecision, Customer, Session } from "../records";
import { pendingAway } from "../timer/away";
import { activeTimerStateSchema, awayDecisionSchema } from "../validation";
import { CLOUD_TABLES, type Column, type CloudTable } from "./columns";
import type { CloudRow } from "./rows";

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
// Numeric columns may come back as numeric text; a missing one stays NaN rather than passing for 0.
const numberOf = (value: unknown): number => (typeof value === "number" ? value : Number(value));

function valueOf({ type, nullable }: Column, value: unknown): unknown {
  switch (type) {
    case "numeric":
      return numberOf(value);
    case "boolean":
      return value === true; // only exactly true
    case "jsonb":
      return value;
    default:
      return nullable ? textOrNull(value) : text(value);
  }
}

type FieldOf<Table extends CloudTable> = (typeof CLOUD_TABLES)[Table]["columns"][number]["field"];
/** The record a table's row becomes: its fields are exactly the table's, or this does not compile. */
type Converted<Table extends CloudTable, Record> = [FieldOf<Table>] extends [keyof Record] ? ([keyof Record] extends [FieldOf<Table>] ? Record : never) : never;

function recordFromRow<Table extends CloudTable, Record>(table: Table, row: CloudRow): Converted<Table, Record> {
  const record: { [field: string]: unknown } = {};
  for (const column of CLOUD_TABLES[table].columns) record[column.field] = valueOf(column, row[column.column]);
  return record as Converted<Table, Record>;
}

/** A customer as the cloud sent it, in the page's form. */
export function customerFromRow(row: CloudRow): Customer {
  return recordFromRow<"customers", Customer>("customers", row);
}

/** A session as the cloud sent it, in the page's form. */
export function sessionFromRow(row: CloudRow): Session {
  return { ...recordFromRow<"sessions", Session>("sessions", row), source: row.source === "timer" ? "timer" : "manual" };
}

/** The cloud's timer row, checked: the active timer state, or the problems that refuse it. */
export function activeTimerStateFromRow(row: CloudRow): { state: ActiveTimerState } | { problems: string[] } {
  // The away decision is read on its own (awayFromRow): a bad one must not refuse the state.
  const { away: _away, ...record } = recordFromRow<"active_timer_states", ActiveTimerState>("active_timer_states", row);
  const checked = activeTimerStateSchema.safeParse(record);
  if (checked.success) return { state: checked.data };
  return { problems: checked.error.issues.map((issue) => `${issue.path.join(".")}: ${issue.message}`) };
}

/**
 * The away decision of the cloud's timer row, or null: none, one that is not well formed, or one
 * left over from an earlier state (a page that knows no decisions writes the state alone).
 */
export function awayFromRow(row: CloudRow): AwayDecision | null {
  const parsed = awayDecisionSchema.safeParse(row.away);
  return parsed.success ? pendingAway(parsed.data, text(row.updated_at)) : null;
}
