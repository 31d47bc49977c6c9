import type { SyncStatus as Status } from "../../core/sync/syncController";
import { OFFLINE_SAVED_HERE } from "../../ui/syncStatusText";

const STATUSES: Record<Status, { label: string; dot: string; wideLabel?: string }> = {
  synced: { label: "Synced", dot: "bg-emerald-400" },
  offline: { label: "Offline", dot: "bg-slate-400", wideLabel: OFFLINE_SAVED_HERE },
  syncing: { label: "Syncing", dot: "bg-yellow-300" },
  error: { label: "Sync error", dot: "bg-red-400" },
};

/**
 * A dot in the status's tone and its label, the longer one when `wide`; after an error, "Retry"
 * runs a full synchronisation.
 */
export function SyncStatus({ status, onRetry, wide = false, className = "" }: { status: Status; onRetry: () => void; wide?: boolean; className?: string }) {
  const { label: shortLabel, dot, wideLabel } = STATUSES[status];
  const label = (wide && wideLabel) || shortLabel;
  return (
    <span className={`inline-flex items-center gap-2 rounded-full border border-white/15 bg-white/10 px-2.5 py-1 text-xs font-semibold text-white/85 ${className}`}>
      <span aria-hidden className={`size-2 rounded-full ${dot}`} />
      <span role="status">{label}</span>
      {status === "error" && (
        <button
          type="button"
          onClick={onRetry}
          className="rounded-full bg-white/15 px-2 py-0.5 text-white hover:bg-white/25 focus-visible:outline-2 focus-visible:outline-white"
        >
          Retry
        </button>
      )}
    </span>
  );
}
