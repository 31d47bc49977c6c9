import { CloudOff } from "lucide-react";
import type { SyncStatus } from "../../core/sync/syncController";

/** A new device whose first pull did not get through: the lists are empty for now, not for good. */
export function FirstPullFailed({ syncStatus, onRetry }: { syncStatus: SyncStatus; onRetry: () => void }) {
  return (
    <div role="alert" className="flex items-start gap-2 rounded-xl border border-red-200 bg-red-50 px-3 py-2 text-sm text-slate-800">
      <CloudOff aria-hidden className="mt-0.5 size-4 shrink-0 text-[#b42318]" />
      <p className="min-w-0 flex-1">
        <span className="font-semibold">{syncStatus === "offline" ? "Offline" : "Sync error"}</span>: your data could not be loaded from the cloud yet.
      </p>
      <button type="button" onClick={onRetry} className="font-semibold text-[#b42318] underline underline-offset-2">
        Retry
      </button>
    </div>
  );
}
