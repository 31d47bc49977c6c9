import { TriangleAlert } from "lucide-react";
import type { LastAutoStop } from "../core/idle/autoStop";

function shownInstant(timestamp: string): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? timestamp : date.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
}

/** Tells the user that the idle policy stopped the timer, and when the work ended. */
export function AutoStopNotice({ record, className = "" }: { record: Pick<LastAutoStop, "label" | "stoppedAt"> | null; className?: string }) {
  if (!record) return null;
  return (
    <div role="status" className={`flex items-start gap-2 rounded-xl border border-amber-300 bg-amber-50 px-3 py-2 text-sm text-amber-900 ${className}`}>
      <TriangleAlert aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0 text-amber-600" />
      <div>
        <p className="font-semibold">Timer auto-stopped</p>
        <p>
          {record.label} at {shownInstant(record.stoppedAt)}
        </p>
      </div>
    </div>
  );
}
