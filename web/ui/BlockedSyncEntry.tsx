import { useState } from "react";
import type { BlockedEntry } from "../core/sync/syncController";

const RECORD_NAMES: Record<BlockedEntry["recordType"], string> = {
  customer: "customer",
  session: "session",
  activeTimerState: "timer",
};

/** The change the cloud refused for good, which holds every later one back; dropping it asks first. */
export function BlockedSyncEntry({ entry, onRetry, onDrop }: { entry: BlockedEntry; onRetry(): void; onDrop(): void }) {
  const [confirming, setConfirming] = useState(false);
  const link = "font-semibold underline-offset-2 hover:underline focus-visible:outline-2 focus-visible:outline-[rgb(180,35,24)]";
  return (
    <div role="alert" className="mt-1 rounded-lg bg-red-50 px-2 py-1.5 text-xs text-[rgb(180,35,24)]">
      <p>
        The cloud refused a {RECORD_NAMES[entry.recordType]} {entry.operation}: {entry.message}. Later changes wait behind it.
      </p>
      <div className="mt-1 flex flex-wrap gap-3">
        {confirming ? (
          <>
            <span className="text-[#17212b]">Drop this change for good?</span>
            <button
              type="button"
              className={link}
              onClick={() => {
                setConfirming(false);
                onDrop();
              }}
            >
              Drop
            </button>
            <button type="button" className={`${link} text-[#17212b]`} onClick={() => setConfirming(false)}>
              Keep
            </button>
          </>
        ) : (
          <>
            <button type="button" className={link} onClick={onRetry}>
              Retry
            </button>
            <button type="button" className={link} onClick={() => setConfirming(true)}>
              Drop change
            </button>
          </>
        )}
      </div>
    </div>
  );
}
