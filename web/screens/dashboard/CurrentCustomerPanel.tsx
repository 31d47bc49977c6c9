import { SquarePen } from "lucide-react";
import { useState } from "react";
import { money } from "../../core/format";
import type { Customer } from "../../core/records";
import { fieldLabel, iconButton, textInput } from "../../ui/buttonStyles";
import { Badge, Chevron, Panel, PanelLabel } from "../../ui/Panel";
import { CustomerAvatar } from "../../ui/CustomerAvatar";
import { IconButton } from "../../ui/IconButton";

interface CurrentCustomerPanelProps {
  /** The timer's customer, archived ones included; none while idle. */
  customer: Customer | undefined;
  /** The timer's description; editable only while a known customer is being timed. */
  description: string;
  descriptionEnabled: boolean;
  onDescriptionChange: (text: string) => void;
  onManageCustomers: () => void;
}

/** Who the timer runs for, and the session's description. */
export function CurrentCustomerPanel({ customer, description, descriptionEnabled, onDescriptionChange, onManageCustomers }: CurrentCustomerPanelProps) {
  const [expanded, setExpanded] = useState(true);
  return (
    <Panel>
      <div className="flex items-start gap-1 pr-2">
        <button
          type="button"
          aria-expanded={expanded}
          onClick={() => setExpanded(!expanded)}
          className="flex min-w-0 flex-1 items-center gap-4 rounded-2xl px-4 py-3 text-left focus-visible:outline-2 focus-visible:outline-[#14735f]"
        >
          {customer ? (
            <CustomerAvatar customer={customer} size="lg" />
          ) : (
            <span aria-hidden className="inline-flex size-16 shrink-0 items-center justify-center rounded-full bg-slate-100 text-xl font-bold text-slate-400">
              --
            </span>
          )}
          <span className="min-w-0 flex-1">
            <PanelLabel>Current customer</PanelLabel>
            <span className="block truncate text-lg font-semibold text-[#17212b]">{customer?.name ?? "No active customer"}</span>
            {customer ? (
              <span className="flex items-center gap-2 text-sm tabular-nums text-slate-500">
                {customer.currency} {money(customer.hourlyRate)} / hr
                <Badge className="bg-[#14735f]/10 px-1.5 text-[0.65rem] text-[#14735f]">{customer.currency}</Badge>
              </span>
            ) : (
              <span className="block text-sm text-slate-500">Select a customer to start tracking.</span>
            )}
          </span>
          <Chevron expanded={expanded} />
        </button>
        <IconButton label="Open customer management" onClick={onManageCustomers} className={`${iconButton} mt-3`}>
          <SquarePen aria-hidden className="size-4" />
        </IconButton>
      </div>
      {expanded && (
        <label className="flex flex-col gap-1 border-t border-slate-100 px-4 pt-3 pb-4">
          <span className={fieldLabel}>
            Description <span className="font-normal text-slate-500">(optional)</span>
          </span>
          <textarea
            rows={2}
            value={description}
            disabled={!descriptionEnabled}
            placeholder={descriptionEnabled ? "What are you working on?" : "Starts when a customer is running."}
            onChange={(event) => onDescriptionChange(event.target.value)}
            className={`${textInput} resize-y`}
          />
        </label>
      )}
    </Panel>
  );
}
