import { Archive, Maximize2, Minimize2, Pin, PinOff, SquarePen, Undo2 } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { activeCustomers, isArchivedCustomer, managedCustomerList } from "../../core/customers/customerList";
import type { CustomerFormValues } from "../../core/recordMutations";
import type { Customer } from "../../core/records";
import { money } from "../../core/format";
import { fieldLabel, iconButton, textInput } from "../../ui/buttonStyles";
import { Badge, Chevron, EmptyNote, Panel, PanelLabel } from "../../ui/Panel";
import { CustomerAvatar } from "../../ui/CustomerAvatar";
import { IconButton } from "../../ui/IconButton";
import { CustomerForm } from "./CustomerForm";

/** Asks the panel to open a customer (none: a new one) in its form; a new sequence number repeats the request. */
export interface EditCustomerRequest {
  customerId: string | null;
  sequence: number;
}

export interface CustomerManagementPanelProps {
  /** All the owner's customers, archived and deleted ones included. */
  customers: readonly Customer[];
  onSaveCustomer: (values: CustomerFormValues) => Promise<unknown>;
  onUpdateCustomer: (customer: Customer, values: CustomerFormValues) => Promise<unknown>;
  onTogglePinned: (customer: Customer) => Promise<unknown>;
  onArchiveCustomer: (customer: Customer) => Promise<unknown>;
  onRestoreCustomer: (customer: Customer) => Promise<unknown>;
  isExpanded: boolean;
  onToggleExpanded: () => void;
  editCustomerRequest: EditCustomerRequest | null;
}

/** Add, edit, pin, archive and restore customers; can take over the window as a dialog. */
export function CustomerManagementPanel(props: CustomerManagementPanelProps) {
  const { customers, isExpanded, onToggleExpanded, editCustomerRequest } = props;
  const [editingCustomerId, setEditingCustomerId] = useState<string | null>(null);
  const [filterText, setFilterText] = useState("");
  const [showArchived, setShowArchived] = useState(false);
  const [maximized, setMaximized] = useState(false);
  const dialogRef = useRef<HTMLElement>(null);
  const sizeButtonRef = useRef<HTMLButtonElement>(null);
  const sizeChanged = useRef(false);
  const formRef = useRef<HTMLDivElement>(null);
  const filterRef = useRef<HTMLInputElement>(null);
  const [seenRequest, setSeenRequest] = useState(editCustomerRequest);
  if (editCustomerRequest !== seenRequest) {
    setSeenRequest(editCustomerRequest);
    if (editCustomerRequest) setEditingCustomerId(editCustomerRequest.customerId);
  }
  // A request is the user asking for the form: its first field takes focus.
  useEffect(() => {
    if (seenRequest) formRef.current?.querySelector("input")?.focus();
  }, [seenRequest]);

  const activeCount = activeCustomers(customers).length;
  // A customer archived while being edited turns the form back to add mode.
  const editingCustomer = customers.find((customer) => customer.id === editingCustomerId && !isArchivedCustomer(customer));
  const listed = managedCustomerList(customers, filterText, showArchived);

  async function submit(values: CustomerFormValues) {
    if (editingCustomer) {
      await props.onUpdateCustomer(editingCustomer, values);
      setEditingCustomerId(null);
    } else {
      await props.onSaveCustomer(values);
    }
  }

  function toggleMaximized() {
    sizeChanged.current = true;
    setMaximized(!maximized);
  }

  // The dialog takes focus when it opens; restored, focus goes back to the button that opened it.
  useEffect(() => {
    if (!sizeChanged.current) return;
    sizeChanged.current = false;
    (maximized ? dialogRef.current : sizeButtonRef.current)?.focus();
  }, [maximized]);

  function closeOnEscape(event: KeyboardEvent) {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    event.preventDefault();
    toggleMaximized();
  }

  const act = (action: (customer: Customer) => Promise<unknown>, customer: Customer) =>
    void action(customer).catch((error: unknown) => console.error("[customers] failed to change the customer:", error));

  const header = (
    <div className="flex items-center gap-1 pr-2">
      <button
        type="button"
        aria-expanded={isExpanded}
        onClick={onToggleExpanded}
        className="flex min-w-0 flex-1 items-center gap-3 rounded-2xl px-4 py-3 text-left focus-visible:outline-2 focus-visible:outline-[#14735f]"
      >
        <span className="min-w-0 flex-1">
          <PanelLabel>Current customers</PanelLabel>
          <span className="block truncate text-base font-semibold text-[#17212b]">Manage customers</span>
        </span>
        {activeCount > 0 && <Badge className="bg-[#14735f]/10 text-[#14735f]">{activeCount} active</Badge>}
      </button>
      {isExpanded && (
        <IconButton ref={sizeButtonRef} label={maximized ? "Restore customer management" : "Maximize customer management"} onClick={toggleMaximized}>
          {maximized ? <Minimize2 aria-hidden className="size-4" /> : <Maximize2 aria-hidden className="size-4" />}
        </IconButton>
      )}
      <IconButton label={isExpanded ? "Collapse customer management" : "Expand customer management"} aria-expanded={isExpanded} onClick={onToggleExpanded}>
        <Chevron expanded={isExpanded} />
      </IconButton>
    </div>
  );

  const body = isExpanded && (
    <div className="flex min-h-0 flex-1 flex-col gap-4 border-t border-slate-100 px-4 pt-3 pb-4">
      <div ref={formRef}>
        <CustomerForm
          key={editingCustomer?.id ?? "add"}
          customer={editingCustomer}
          onSubmit={submit}
          onCancel={() => setEditingCustomerId(null)}
        />
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <input
          ref={filterRef}
          type="search"
          aria-label="Filter customers"
          placeholder="Filter customers..."
          value={filterText}
          onChange={(event) => setFilterText(event.target.value)}
          className={`${textInput} min-w-40 flex-1`}
        />
        <label className={`${fieldLabel} inline-flex items-center gap-2`}>
          <input
            type="checkbox"
            checked={showArchived}
            onChange={(event) => setShowArchived(event.target.checked)}
            className="size-4 accent-[#14735f]"
          />
          Show archived customers
        </label>
      </div>
      {listed.length === 0 ? (
        <EmptyNote>No customers match this view.</EmptyNote>
      ) : (
        // The actions keep their width and the name gives way, so every action stays in reach at
        // any width; the pin shows as a star beside the name and the currency beside the rate.
        // Narrower than 28rem, the rate moves under the name.
        <div className={`@container overflow-y-auto rounded-xl border border-slate-200 ${maximized ? "max-h-[calc(100vh-21rem)]" : "max-h-44"}`}>
          <table aria-label="Customer management" className="w-full table-fixed text-sm">
            <thead className="sticky top-0 z-10 bg-slate-50 text-left text-xs font-semibold text-slate-600">
              <tr>
                <th scope="col" className="px-3 py-2">Customer</th>
                <th scope="col" className="hidden w-[6.5rem] px-2 py-2 text-right @md:table-cell">Rate</th>
                <th scope="col" className="w-[6.75rem] px-3 py-2 text-right">Actions</th>
              </tr>
            </thead>
            <tbody className="divide-y divide-slate-100">
              {listed.map((customer) => (
                <CustomerRow
                  key={customer.id}
                  customer={customer}
                  onEdit={() => setEditingCustomerId(customer.id)}
                  onTogglePinned={() => act(props.onTogglePinned, customer)}
                  onArchive={() => {
                    // The row goes (or turns to Restore); focus stays in the list's reach, on its filter.
                    filterRef.current?.focus();
                    act(props.onArchiveCustomer, customer);
                  }}
                  onRestore={() => act(props.onRestoreCustomer, customer)}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );

  if (maximized) {
    return (
      <>
        <div aria-hidden className="fixed inset-0 z-40 bg-[#10161d]/50" />
        <section
          ref={dialogRef}
          role="dialog"
          aria-modal="true"
          aria-label="Customer management"
          tabIndex={-1}
          onKeyDown={closeOnEscape}
          className="fixed inset-4 z-50 flex flex-col rounded-2xl border border-slate-200 bg-white shadow-2xl focus-visible:outline-2 focus-visible:outline-[#14735f]"
        >
          {header}
          {body}
        </section>
      </>
    );
  }
  return (
    <Panel aria-label="Customer management" className="flex flex-col">
      {header}
      {body}
    </Panel>
  );
}

interface CustomerRowProps {
  customer: Customer;
  onEdit: () => void;
  onTogglePinned: () => void;
  onArchive: () => void;
  onRestore: () => void;
}

function CustomerRow({ customer, onEdit, onTogglePinned, onArchive, onRestore }: CustomerRowProps) {
  const archived = isArchivedCustomer(customer);
  const rowAction = `${iconButton} size-7`;
  return (
    <tr className={archived ? "bg-slate-50 text-slate-600" : "text-[#17212b]"}>
      <td className="px-3 py-2">
        <div className="flex items-center gap-2">
          {/* Greyed by a grey badge; its initials and the name stay readable. */}
          <span className={archived ? "grayscale" : ""}>
            <CustomerAvatar customer={customer} size="sm" />
          </span>
          <div className="min-w-0">
            <div className="flex min-w-0 items-center gap-1">
              <span className="truncate font-medium">{customer.name}</span>
              <span aria-hidden className={customer.isPinned ? "text-[#14735f]" : "text-slate-300"}>
                ★
              </span>
              <span className="sr-only">{customer.isPinned ? "Pinned" : "Not pinned"}</span>
            </div>
            <div className="text-xs tabular-nums @md:hidden">
              {money(customer.hourlyRate)} <span className="text-xs text-slate-600">{customer.currency}</span>
            </div>
            {archived && <Badge className="mt-0.5 bg-slate-200 px-1.5 text-[0.65rem] text-slate-600">Archived</Badge>}
          </div>
        </div>
      </td>
      <td className="hidden px-2 py-2 text-right tabular-nums @md:table-cell">
        {money(customer.hourlyRate)} <span className="text-xs text-slate-600">{customer.currency}</span>
      </td>
      <td className="px-2 py-1.5">
        <div className="flex justify-end gap-0.5">
          {archived ? (
            <button
              type="button"
              aria-label={`Restore ${customer.name}`}
              onClick={onRestore}
              className="inline-flex items-center gap-1 rounded-lg px-2 py-1 text-xs font-semibold text-[#14735f] hover:bg-[#14735f]/10"
            >
              <Undo2 aria-hidden className="size-3.5" />
              Restore
            </button>
          ) : (
            <>
              <IconButton label={`Edit ${customer.name}`} onClick={onEdit} className={rowAction}>
                <SquarePen aria-hidden className="size-4" />
              </IconButton>
              <IconButton label={`${customer.isPinned ? "Unpin" : "Pin"} ${customer.name}`} onClick={onTogglePinned} className={rowAction}>
                {customer.isPinned ? <PinOff aria-hidden className="size-4" /> : <Pin aria-hidden className="size-4" />}
              </IconButton>
              <IconButton label={`Archive ${customer.name}`} onClick={onArchive} className={`${rowAction} hover:bg-[#b42318]/10 hover:text-[#b42318]`}>
                <Archive aria-hidden className="size-4" />
              </IconButton>
            </>
          )}
        </div>
      </td>
    </tr>
  );
}
