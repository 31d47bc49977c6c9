import type { Customer } from "../core/records";
import { getCustomerVisual } from "./customerVisual";

const SIZES = {
  sm: "h-8 w-8 text-[0.7rem]",
  md: "h-10 w-10 text-xs",
  lg: "h-16 w-16 text-xl",
} as const;

/** A customer's initials on their colour; decorative, so the name must stand beside it. */
export function CustomerAvatar({ customer, size = "md" }: { customer: Pick<Customer, "id" | "name">; size?: keyof typeof SIZES }) {
  const { initials, avatarClassName } = getCustomerVisual(customer);
  return (
    <span aria-hidden="true" className={`inline-flex shrink-0 items-center justify-center rounded-full font-bold ${SIZES[size]} ${avatarClassName}`}>
      {initials}
    </span>
  );
}
