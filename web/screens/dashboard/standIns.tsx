// Stand-ins for pieces another developer is building, with the same contract; removed when theirs land.
import type { Customer } from "../../core/records";
import { getCustomerVisual } from "../../ui/customerVisual";

const AVATAR_SIZES = { sm: "size-8 text-[0.7rem]", md: "size-10 text-xs", lg: "size-16 text-xl" };

export function CustomerAvatar({ customer, size = "md" }: { customer: Pick<Customer, "id" | "name">; size?: "sm" | "md" | "lg" }) {
  const visual = getCustomerVisual(customer);
  return (
    <span aria-hidden className={`inline-flex shrink-0 items-center justify-center rounded-full font-bold ${AVATAR_SIZES[size]} ${visual.avatarClassName}`}>
      {visual.initials}
    </span>
  );
}
