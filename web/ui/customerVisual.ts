import type { Customer } from "../core/records";
import { customerColourIndex, customerInitials } from "../core/customers/customerDisplay";

export interface CustomerVisual {
  initials: string;
  avatarClassName: string;
  accentClassName: string;
  trackClassName: string;
}

// Per colour index: the light tint with dark text for avatars, the strong shade of report bars and the tint behind them.
const PALETTE = [
  ["bg-emerald-100 text-emerald-700", "bg-emerald-500", "bg-emerald-100"],
  ["bg-amber-100 text-amber-700", "bg-amber-400", "bg-amber-100"],
  ["bg-sky-100 text-sky-700", "bg-sky-400", "bg-sky-100"],
  ["bg-lime-100 text-lime-700", "bg-lime-500", "bg-lime-100"],
  ["bg-rose-100 text-rose-700", "bg-rose-400", "bg-rose-100"],
  ["bg-violet-100 text-violet-700", "bg-violet-400", "bg-violet-100"],
] as const;

/** Initials and the colour classes of a customer's avatar and report bars. */
export function getCustomerVisual(customer: Pick<Customer, "id" | "name">): CustomerVisual {
  const [avatarClassName, accentClassName, trackClassName] = PALETTE[customerColourIndex(customer)];
  return { initials: customerInitials(customer), avatarClassName, accentClassName, trackClassName };
}
