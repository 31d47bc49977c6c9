import type { ActiveTimerState, Customer, Session } from "../records";
import { activeTimerStateSchema } from "../validation";
import type { CloudRow } from "./rows";

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
// Numeric columns may come back as numeric text; a missing one stays NaN rather than passing for 0.
const numberOf = (value: unknown): number => (typeof value === "number" ? value : Number(value));

/** A customer as the cloud sent it, in the page's form. */
export function customerFromRow(row: CloudRow): Customer {
  return {
    id: text(row.id),
    ownerUserId: text(row.owner_user_id),
    name: text(row.name),
    hourlyRate: numberOf(row.hourly_rate),
    currency: text(row.currency),
    isActive: row.is_active === true,
    isPinned: row.is_pinned === true,
    deletedAt: textOrNull(row.deleted_at),
    createdAt: text(row.created_at),
    updatedAt: text(row.updated_at),
  };
}

/** A session as the cloud sent it, in the page's form. */
export function sessionFromRow(row: CloudRow): Session {
  return {
    id: text(row.id),
    ownerUserId: text(row.owner_user_id),
    customerId: text(row.customer_id),
    startedAt: text(row.started_at),
    endedAt: textOrNull(row.ended_at),
    description: text(row.description),
    source: row.source === "timer" ? "timer" : "manual",
    hourlyRateSnapshot: numberOf(row.hourly_rate_snapshot),
    currencySnapshot: text(row.currency_snapshot),
    clientCreatedId: text(row.client_created_id),
    createdAt: text(row.created_at),
    updatedAt: text(row.updated_at),
    deletedAt: textOrNull(row.deleted_at),
  };
}

/** The cloud's timer row, checked: the active timer state, or the problems that refuse it. */
export function activeTimerStateFromRow(row: CloudRow): { state: ActiveTimerState } | { problems: string[] } {
  const checked = activeTimerStateSchema.safeParse({
    ownerUserId: text(row.owner_user_id),
    state: row.state,
    updatedAt: text(row.updated_at),
  });
  if (checked.success) return { state: checked.data };
  return { problems: checked.error.issues.map((issue) => `${issue.path.join(".")}: ${issue.message}`) };
}
