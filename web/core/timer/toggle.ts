import { sortCustomersByPinnedThenName } from "../customers/customerDisplay";
import { isActiveCustomer } from "../customers/customerList";
import type { Customer, Session, TimerState } from "../records";

export type ToggleStep = { step: "stop" } | { step: "resume" } | { step: "start"; customer: Customer } | { step: "none" };

/**
 * What the start-or-stop shortcut does: a running timer stops, a paused one resumes, and an idle
 * one starts for the customer of the latest session (by start) whose customer is still active, or
 * without any such session for the first customer in the list's order.
 */
export function toggleStep(state: TimerState, sessions: readonly Session[], customers: readonly Customer[]): ToggleStep {
  if (state.kind === "running") return { step: "stop" };
  if (state.kind === "paused") return { step: "resume" };
  const active = new Map(customers.filter(isActiveCustomer).map((customer) => [customer.id, customer]));
  let latest: { at: number; customer: Customer } | null = null;
  for (const session of sessions) {
    const customer = active.get(session.customerId);
    const at = Date.parse(session.startedAt);
    if (session.deletedAt === null && customer && (!latest || at > latest.at)) latest = { at, customer };
  }
  const customer = latest?.customer ?? sortCustomersByPinnedThenName([...active.values()])[0];
  return customer ? { step: "start", customer } : { step: "none" };
}
