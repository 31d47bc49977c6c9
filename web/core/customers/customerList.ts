import type { Customer, Session } from "../records";
import { instantOf } from "../validation";
import { sortCustomersByPinnedThenName } from "./customerDisplay";

/** A customer that can be tracked: neither archived nor deleted. */
export const isActiveCustomer = (customer: Customer) => customer.isActive && customer.deletedAt === null;

/** Archived (or deleted elsewhere): inactive, or carrying a deletion time. */
export function isArchivedCustomer(customer: Customer): boolean {
  return !isActiveCustomer(customer);
}

/** The customers that are not archived, in the given order. */
export function activeCustomers(customers: readonly Customer[]): Customer[] {
  return customers.filter(isActiveCustomer);
}

/** Customers whose name contains the trimmed query anywhere, ignoring case; all of them for a blank query. */
export function customersMatching(customers: readonly Customer[], query: string): Customer[] {
  const needle = query.trim().toLowerCase();
  return needle ? customers.filter((customer) => customer.name.toLowerCase().includes(needle)) : [...customers];
}

/** The customer management table: active ones (or all), filtered by name, pinned first, then by name. */
export function managedCustomerList(customers: readonly Customer[], filterText: string, showArchived: boolean): Customer[] {
  return sortCustomersByPinnedThenName(customersMatching(showArchived ? customers : activeCustomers(customers), filterText));
}

/** The active customer of the latest-starting session that is not deleted: the one "Start" picks up again. */
export function lastUsedCustomer(sessions: readonly Session[], customers: readonly Customer[]): Customer | undefined {
  const active = new Map(activeCustomers(customers).map((customer) => [customer.id, customer]));
  let latest: { customer: Customer; startMs: number } | undefined;
  for (const session of sessions) {
    const customer = session.deletedAt === null ? active.get(session.customerId) : undefined;
    if (!customer) continue;
    const startMs = instantOf(session.startedAt);
    if (!latest || startMs > latest.startMs) latest = { customer, startMs };
  }
  return latest?.customer;
}
