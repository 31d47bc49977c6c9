import { Pause, Play, Square } from "lucide-react";
import { useId, type ReactNode, type RefObject } from "react";
import { sortCustomersByPinnedThenName } from "../../core/customers/customerDisplay";
import { money } from "../../core/format";
import type { Customer, TimerState } from "../../core/records";
import { primaryButton, secondaryButton, textInput } from "../../ui/buttonStyles";
import { Badge, EmptyNote, Panel, PanelLabel } from "../../ui/Panel";
import { CustomerAvatar } from "../../ui/CustomerAvatar";
import { LOADING_DATA } from "../../core/sync/firstPull";
import { IconButton } from "../../ui/IconButton";

/** How many searched customers the switch list shows. */
const SWITCH_LIST_LENGTH = 10;

const STATUS = {
  running: { label: "Running", className: "bg-[#14735f]/10 text-[#14735f]" },
  paused: { label: "Paused", className: "bg-amber-100 text-amber-800" },
} as const;

interface TimerPanelProps {
  state: TimerState;
  /** The elapsed time; it refreshes itself, so the panel does not render with every second. */
  elapsed: ReactNode;
  /** Active customers matching the search, in store order. */
  searchedCustomers: readonly Customer[];
  searchQuery: string;
  onSearchQueryChange: (query: string) => void;
  onStart: (customer: Customer) => void;
  onPause: () => void;
  onResume: () => void;
  onStop: () => void;
  /** The customer the idle "Start" picks up again; without one "Start" opens the switch list. */
  lastCustomer: Customer | undefined;
  onStartIdle: () => void;
  /** The switch list's search, focused when the user is to choose a customer. */
  searchRef: RefObject<HTMLInputElement | null>;
  /** The idle card's Start, focused once a stop has turned the card idle. */
  startRef?: RefObject<HTMLButtonElement | null>;
  onAddCustomer: () => void;
  /** A new device's first pull has not brought the customers yet. */
  loading?: boolean;
  /** The reminder banner and the auto-stop notice, above the session. */
  notices: ReactNode;
}

/** The current session with its controls, and the searchable list for starting and switching. */
export function TimerPanel(props: TimerPanelProps) {
  const { state, elapsed, searchedCustomers, searchQuery, onSearchQueryChange, onStart, onPause, onResume, onStop, notices } = props;
  const active = state.kind !== "idle";
  const timedId = state.kind === "idle" ? undefined : state.customerId;
  const title = active ? (searchedCustomers.find((customer) => customer.id === timedId)?.name ?? "Active customer") : "No active customer";
  const listed = sortCustomersByPinnedThenName(searchedCustomers).slice(0, SWITCH_LIST_LENGTH);

  return (
    <div className="flex flex-col gap-3">
      <Panel className="flex flex-col gap-3 p-4">
        {notices}
        <div className="flex items-center justify-between">
          <PanelLabel>Current session</PanelLabel>
          {state.kind === "idle" ? (
            <IdleStart customer={props.lastCustomer} onClick={props.onStartIdle} buttonRef={props.startRef} />
          ) : (
            <Badge className={STATUS[state.kind].className}>{STATUS[state.kind].label}</Badge>
          )}
        </div>
        <p className="font-mono text-5xl font-bold tabular-nums tracking-tight text-[#17212b] [font-kerning:none]">
          {active ? elapsed : "00:00:00"}
        </p>
        <div className="min-w-0">
          <p className="truncate text-lg font-semibold text-[#17212b]">{title}</p>
          <p className="text-sm text-slate-500">
            {state.kind === "idle" ? "Select a customer to start tracking." : state.kind === "paused" ? "Paused" : "Tracking now"}
          </p>
        </div>
        <div className="grid grid-cols-2 gap-2">
          {state.kind === "paused" ? (
            <button type="button" disabled={!active} onClick={onResume} className={secondaryButton}>
              <Play aria-hidden className="size-4 fill-current" />
              Resume
            </button>
          ) : (
            <button type="button" disabled={!active} onClick={onPause} className={secondaryButton}>
              <Pause aria-hidden className="size-4" />
              Pause
            </button>
          )}
          <button type="button" disabled={!active} onClick={onStop} className={primaryButton}>
            <Square aria-hidden className="size-4" />
            Stop
          </button>
        </div>
      </Panel>
      <Panel className="flex flex-col gap-3 p-4">
        <h3 className="text-base font-semibold text-[#17212b]">Switch customer</h3>
        <input
          ref={props.searchRef}
          type="search"
          aria-label="Search customers"
          placeholder="Search customers..."
          value={searchQuery}
          onChange={(event) => onSearchQueryChange(event.target.value)}
          className={textInput}
        />
        {listed.length === 0 && props.loading ? (
          <EmptyNote>{LOADING_DATA}</EmptyNote>
        ) : listed.length === 0 ? (
          <EmptyNote>
            <button type="button" onClick={props.onAddCustomer} className="font-semibold text-[#14735f] underline underline-offset-2">
              Add a customer
            </button>{" "}
            to start tracking time.
          </EmptyNote>
        ) : (
          <ul className="flex flex-col gap-1.5">
            {listed.map((customer) => (
              <SwitchRow
                key={customer.id}
                customer={customer}
                timerKind={customer.id === timedId ? state.kind : "idle"}
                onStart={() => onStart(customer)}
                onPause={onPause}
                onResume={onResume}
              />
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}

/** Idle: one click starts the last customer again, or opens the choice. */
function IdleStart({ customer, onClick, buttonRef }: { customer: Customer | undefined; onClick: () => void; buttonRef?: RefObject<HTMLButtonElement | null> }) {
  const name = customer ? `Start ${customer.name}` : "Start";
  return (
    <button
      ref={buttonRef}
      type="button"
      aria-label={name}
      title={customer ? name : "Choose a customer to start"}
      onClick={onClick}
      className="inline-flex items-center gap-1.5 rounded-full bg-[#14735f] px-3 py-1 text-xs font-semibold text-white hover:bg-[#0f5e4e] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#14735f]"
    >
      <Play aria-hidden className="size-3 fill-current" />
      Start
    </button>
  );
}

const ROW_TONES = {
  running: "border-[#14735f]/30 bg-[#14735f]/8 before:bg-[#14735f]",
  paused: "border-amber-300/60 bg-amber-50 before:bg-amber-400",
  idle: "border-transparent hover:bg-slate-50 before:hidden",
} as const;

interface SwitchRowProps {
  customer: Customer;
  /** The timer's kind when it is on this customer, else idle. */
  timerKind: TimerState["kind"];
  onStart: () => void;
  onPause: () => void;
  onResume: () => void;
}

/** A click on the row pauses the customer being timed, resumes it when paused, and starts any other. */
function SwitchRow({ customer, timerKind, onStart, onPause, onResume }: SwitchRowProps) {
  const onClick = timerKind === "running" ? onPause : timerKind === "paused" ? onResume : onStart;
  const rateId = useId();
  return (
    <li
      className={`relative grid grid-cols-[minmax(0,1fr)_auto] items-center gap-2 overflow-hidden rounded-xl border pr-2 before:absolute before:inset-y-0 before:left-0 before:w-1 ${ROW_TONES[timerKind]}`}
    >
      <button
        type="button"
        aria-describedby={rateId}
        onClick={onClick}
        className="col-start-1 row-start-1 flex min-w-0 items-start gap-3 rounded-xl py-2 pl-3 text-left focus-visible:outline-2 focus-visible:outline-[#14735f]"
      >
        <CustomerAvatar customer={customer} />
        <span className="mt-0.5 min-w-0 truncate text-sm font-semibold text-[#17212b]">{customer.name}</span>
      </button>
      {/* The rate shows under the name but is not part of the button, whose name is the customer's
          alone; it describes the button, and a click on it goes through to the button. */}
      <span id={rateId} className="pointer-events-none col-start-1 row-start-1 self-end truncate pb-2.5 pl-16 text-xs tabular-nums text-slate-600">
        {customer.currency} {money(customer.hourlyRate)} / hr
      </span>
      <span className="col-start-2 row-start-1 flex items-center gap-2">
        {timerKind !== "idle" ? (
          <>
            <Badge className={`hidden sm:inline-flex ${STATUS[timerKind].className}`}>{STATUS[timerKind].label}</Badge>
            <IconButton
              label={`${timerKind === "running" ? "Pause" : "Resume"} ${customer.name}`}
              onClick={timerKind === "running" ? onPause : onResume}
              className={`inline-flex size-8 shrink-0 items-center justify-center rounded-full text-white focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#14735f] ${
                timerKind === "running" ? "bg-[#14735f] hover:bg-[#0f5e4e]" : "bg-amber-500 hover:bg-amber-600"
              }`}
            >
              {timerKind === "running" ? <Pause aria-hidden className="size-4" /> : <Play aria-hidden className="size-4 fill-current" />}
            </IconButton>
          </>
        ) : (
          customer.isPinned && (
            <span aria-hidden className="text-[#14735f]">
              ★
            </span>
          )
        )}
      </span>
    </li>
  );
}
