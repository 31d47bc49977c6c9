import type { SyncStatus as Status } from "../../core/sync/syncController";

const STATUSES: Record<Status, { label: string; dot: string }> = {
  synced: { label: "Synced", dot: "bg-emerald-400" },
  offline: { label: "Offline", dot: "bg-slate-400" },
  syncing: { label: "Syncing", dot: "bg-yellow-300" },
  error: { label: "Sync error", dot: "bg-red-400" },
};

/** A dot in the status's tone and its label; after an error, "Retry" runs a full synchronisation. */
export function SyncStatus({ status, onRetry, className = "" }: { status: Status; onRetry: () => void; className?: string }) {
  const { label, dot } = STATUSES[status];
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
