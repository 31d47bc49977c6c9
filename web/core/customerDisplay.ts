import type { Customer } from "./records";

// Base strength: letters that differ only in case or accents compare equal.
const compareNames = new Intl.Collator(undefined, { sensitivity: "base" }).compare;

/** Pinned customers first, then by name; equal names keep their order. */
export function sortCustomersByPinnedThenName(customers: readonly Customer[]): Customer[] {
  return [...customers].sort((a, b) => Number(b.isPinned) - Number(a.isPinned) || compareNames(a.name, b.name));
}

export interface CustomerVisual {
  initials: string;
  avatarClassName: string;
  accentClassName: string;
  trackClassName: string;
}

const PALETTE = [
  ["bg-emerald-100 text-emerald-700", "bg-emerald-500", "bg-emerald-100"],
  ["bg-amber-100 text-amber-700", "bg-amber-400", "bg-amber-100"],
  ["bg-sky-100 text-sky-700", "bg-sky-400", "bg-sky-100"],
  ["bg-lime-100 text-lime-700", "bg-lime-500", "bg-lime-100"],
  ["bg-rose-100 text-rose-700", "bg-rose-400", "bg-rose-100"],
  ["bg-violet-100 text-violet-700", "bg-violet-400", "bg-violet-100"],
] as const;

// A few common first letters get fixed colours; the rest spread by the characters' codes.
const LETTER_COLOURS: Record<string, number> = { A: 0, N: 1, B: 2, G: 3 };

function colourIndex(name: string, id: string): number {
  const first = Array.from(name)[0]?.toUpperCase();
  if (first !== undefined && first in LETTER_COLOURS) return LETTER_COLOURS[first];
  let sum = 0;
  for (const character of name || id) sum += character.charCodeAt(0);
  return sum % PALETTE.length;
}

function initialsOf(name: string): string {
  const parts = name.split(/\s+/).filter(Boolean).map((part) => Array.from(part));
  if (parts.length === 0) return "??";
  if (parts.length === 1) return parts[0].slice(0, 2).join("").toUpperCase();
  return (parts[0][0] + parts[parts.length - 1][0]).toUpperCase();
}

/** Initials and the colour classes of a customer's avatar and report bars. */
export function getCustomerVisual(customer: Pick<Customer, "id" | "name">): CustomerVisual {
  const name = customer.name.trim();
  const [avatarClassName, accentClassName, trackClassName] = PALETTE[colourIndex(name, customer.id)];
  return { initials: initialsOf(name), avatarClassName, accentClassName, trackClassName };
}
