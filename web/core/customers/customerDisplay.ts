import type { Customer } from "../records";

// Base strength: letters that differ only in case or accents compare equal.
const compareNames = new Intl.Collator(undefined, { sensitivity: "base" }).compare;

/** Pinned customers first, then by name; equal names keep their order. */
export function sortCustomersByPinnedThenName(customers: readonly Customer[]): Customer[] {
  return [...customers].sort((a, b) => Number(b.isPinned) - Number(a.isPinned) || compareNames(a.name, b.name));
}

/** Number of avatar colours; the screens map each index to their own palette. */
export const CUSTOMER_COLOUR_COUNT = 6;

// A few common first letters get fixed colours; the rest spread by the characters' codes.
const LETTER_COLOURS: Record<string, number> = { A: 0, N: 1, B: 2, G: 3 };

/** The colour index (0 to 5) of a customer's avatar and report bars. */
export function customerColourIndex(customer: Pick<Customer, "id" | "name">): number {
  const name = customer.name.trim();
  const first = Array.from(name)[0]?.toUpperCase();
  if (first !== undefined && first in LETTER_COLOURS) return LETTER_COLOURS[first];
  let sum = 0;
  for (const character of name || customer.id) sum += character.charCodeAt(0);
  return sum % CUSTOMER_COLOUR_COUNT;
}

/** Two letters for a customer's avatar; "??" for a blank name. */
export function customerInitials(customer: Pick<Customer, "name">): string {
  const parts = customer.name.trim().split(/\s+/).filter(Boolean).map((part) => Array.from(part));
  if (parts.length === 0) return "??";
  if (parts.length === 1) return parts[0].slice(0, 2).join("").toUpperCase();
  return (parts[0][0] + parts[parts.length - 1][0]).toUpperCase();
}
