import { Pause, Play } from "lucide-react";
import type { Customer, TimerState } from "../../core/records";
import { CustomerAvatar } from "../../ui/CustomerAvatar";
import { IconButton } from "../../ui/IconButton";
import { Badge } from "../../ui/Panel";
import { STATUS_BADGE } from "./styles";

export interface PinnedCustomersProps {
  customers: Customer[];
  timerState: TimerState;
  onSelectCustomer(customer: Customer): void;
  onPause(): void;
  onResume(): void;
}

const ROW_TONES = {
  running: "border-emerald-400 bg-emerald-500/15",
  paused: "border-amber-400 bg-amber-400/15",
  other: "border-transparent bg-white/5 hover:bg-white/10",
};

/** Start or switch with one click; the timed customer's row also pauses and resumes. */
export function PinnedCustomers({ customers, timerState, onSelectCustomer, onPause, onResume }: PinnedCustomersProps) {
  return (
    <section aria-labelledby="pinned-customers-heading" className="flex flex-col gap-2">
      <h2 id="pinned-customers-heading" className="px-1 text-xs font-semibold uppercase tracking-wider text-white/55">
        Pinned customers
      </h2>
      {customers.length === 0 ? (
        <p className="rounded-xl border border-dashed border-white/25 px-4 py-5 text-center text-sm text-white/65">
          No pinned customers yet. Open the dashboard and pin a customer to track it here.
        </p>
      ) : (
        <ul className="flex flex-col gap-1.5">
          {customers.map((customer) => {
            const timed = timerState.kind !== "idle" && timerState.customerId === customer.id ? timerState.kind : null;
            return (
              <li key={customer.id} className={`flex items-center gap-2 rounded-xl border-l-4 pr-2 transition-colors ${ROW_TONES[timed ?? "other"]}`}>
                <button
                  type="button"
                  data-customer-id={customer.id}
                  onClick={() => onSelectCustomer(customer)}
                  className="flex min-w-0 flex-1 items-center gap-2.5 rounded-lg py-2 pl-2 text-left focus-visible:outline-2 focus-visible:outline-emerald-300"
                >
                  <CustomerAvatar customer={customer} size="sm" />
                  <span className="truncate text-sm font-semibold">{customer.name}</span>
                </button>
                {timed ? (
                  <>
                    <Badge className={STATUS_BADGE[timed].className}>{STATUS_BADGE[timed].text}</Badge>
                    <IconButton
                      label={`${timed === "paused" ? "Resume" : "Pause"} ${customer.name}`}
                      onClick={timed === "paused" ? onResume : onPause}
                      className={`grid size-8 shrink-0 place-items-center rounded-full text-[#101820] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-emerald-300 ${timed === "paused" ? "bg-amber-300 hover:bg-amber-200" : "bg-emerald-300 hover:bg-emerald-200"}`}
                    >
                      {timed === "paused" ? <Play aria-hidden="true" className="size-4 fill-current" /> : <Pause aria-hidden="true" className="size-4 fill-current" />}
                    </IconButton>
                  </>
                ) : (
                  <span className="text-xs font-semibold tracking-wide text-white/55">{customer.currency}</span>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
