import type { ReactNode } from "react";
import { Pause, Play, Square } from "lucide-react";
import type { Customer, TimerState } from "../../core/records";
import type { BlockedEntry } from "../../core/sync/syncController";
import { CustomerAvatar } from "../../ui/CustomerAvatar";
import { BlockedSyncEntry } from "../../ui/BlockedSyncEntry";
import { Badge } from "../../ui/Panel";
import { buttonClass, STATUS_BADGE } from "./styles";

export interface CurrentSessionCardProps {
  timerKind: TimerState["kind"];
  /** The elapsed digits; they refresh themselves, so the card does not re-render with the clock. */
  elapsed: ReactNode;
  /** The timed customer while it is listed; none when idle or archived meanwhile. */
  customer: Customer | undefined;
  syncLabel: string;
  blockedEntry: BlockedEntry | null;
  onRetryBlocked(): void;
  onDropBlocked(): void;
  description: string;
  onDescriptionChange(text: string): void;
  onPause(): void;
  onResume(): void;
  onStop(): void;
}

export function CurrentSessionCard(props: CurrentSessionCardProps) {
  const { timerKind, customer, description } = props;
  const idle = timerKind === "idle";
  const paused = timerKind === "paused";
  const badge = STATUS_BADGE[timerKind];
  return (
    <div className="rounded-2xl bg-white p-4 text-[#17212b] shadow-lg shadow-black/30">
      <div className="flex items-center justify-between">
        <span className="text-xs font-semibold uppercase tracking-wider text-[#17212b]/65">Current session</span>
        <Badge className={badge.className}>{badge.text}</Badge>
      </div>
      <p
        role="timer"
        aria-label="Elapsed time"
        className={`mt-2 font-mono text-[2.75rem] leading-none font-bold tabular-nums [font-kerning:none] ${paused ? "text-amber-700" : idle ? "text-[#17212b]/65" : "text-[#17212b]"}`}
      >
        {idle ? "00:00:00" : props.elapsed}
      </p>
      <div className="mt-3 flex items-start gap-3">
        {customer ? (
          <CustomerAvatar customer={customer} />
        ) : (
          <span aria-hidden="true" className="grid size-10 shrink-0 place-items-center rounded-full bg-slate-200 text-xs font-bold text-slate-500">
            --
          </span>
        )}
        <div className="min-w-0 flex-1">
          <p className="truncate font-semibold">{customer?.name ?? "No active customer"}</p>
          <p className="text-xs text-[#17212b]/65">{props.syncLabel}</p>
          {props.blockedEntry && <BlockedSyncEntry entry={props.blockedEntry} onRetry={props.onRetryBlocked} onDrop={props.onDropBlocked} />}
        </div>
      </div>
      <textarea
        aria-label="Session description"
        rows={2}
        value={description}
        disabled={idle}
        placeholder={idle ? "Select a customer to start tracking." : "What are you working on?"}
        onChange={(event) => props.onDescriptionChange(event.target.value)}
        className="mt-3 block w-full resize-none rounded-lg border border-[#17212b]/15 bg-white px-3 py-2 text-sm outline-none placeholder:text-[#17212b]/45 focus:border-[rgb(20,115,95)] focus:ring-2 focus:ring-[rgb(20,115,95)] disabled:bg-slate-50"
      />
      <div className="mt-3 grid grid-cols-2 gap-2">
        <button
          type="button"
          disabled={idle}
          onClick={paused ? props.onResume : props.onPause}
          className={`${buttonClass} border border-[#17212b]/15 bg-white text-[#17212b] hover:bg-slate-50`}
        >
          {paused ? <Play aria-hidden="true" className="size-4 fill-current" /> : <Pause aria-hidden="true" className="size-4" />}
          {paused ? "Resume" : "Pause"}
        </button>
        <button type="button" disabled={idle} onClick={props.onStop} className={`${buttonClass} bg-[rgb(20,115,95)] text-white hover:bg-[rgb(16,96,79)]`}>
          <Square aria-hidden="true" className="size-3.5 fill-current" />
          Stop
        </button>
      </div>
    </div>
  );
}
