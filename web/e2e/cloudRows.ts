// Rows as the cloud stores them, for seeding an account straight through its REST API.

/** Row builders for one owner, stamped with one creation time. */
export function cloudRows(owner: string, at = new Date().toISOString()) {
  const customer = (name: string, rate: number, currency: string, pinned = false) => ({
    id: crypto.randomUUID(), owner_user_id: owner, name, hourly_rate: rate, currency, is_active: true, is_pinned: pinned,
    deleted_at: null as string | null, created_at: at, updated_at: at,
  });
  const session = (of: { id: string; hourly_rate: number; currency: string }, startedAt: string, endedAt: string, description: string) => ({
    id: crypto.randomUUID(), owner_user_id: owner, customer_id: of.id, started_at: startedAt, ended_at: endedAt,
    description, source: "manual", hourly_rate_snapshot: of.hourly_rate, currency_snapshot: of.currency,
    client_created_id: crypto.randomUUID(), deleted_at: null, created_at: at, updated_at: at,
  });
  return { customer, session };
}
