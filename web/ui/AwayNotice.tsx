import { Moon } from "lucide-react";
import { autoStopLabel } from "../core/idle/autoStop";
import type { AwayDecision } from "../core/records";
import type { AwayChoice } from "../core/timer/away";

function clockTime(timestamp: string): string {
  return new Date(timestamp).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}

const CHOICES: [AwayChoice, string][] = [
  ["discard", "Discard away time"],
  ["keep", "Keep away time"],
  ["discard-and-continue", "Discard and continue"],
];

/** The timer stopped because the user was away; the user keeps or discards the time away. */
export function AwayNotice({
  away,
  nowMs,
  onDecide,
  className = "",
}: {
  away: AwayDecision | null;
  nowMs: number;
  onDecide(choice: AwayChoice): void;
  className?: string;
}) {
  if (!away) return null;
  const since = clockTime(away.awaySince);
  const minutes = Math.max(0, Math.floor((nowMs - Date.parse(away.awaySince)) / 60_000));
  return (
    <div role="status" className={`rounded-xl border border-amber-300 bg-amber-50 px-3 py-2 text-sm text-amber-900 ${className}`}>
      <div className="flex items-start gap-2">
        <Moon aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0 text-amber-600" />
        <div>
          <p className="font-semibold">
            Away since {since} ({minutes} min), timer stopped at {since}
          </p>
          <p>{autoStopLabel(away.signal)}</p>
        </div>
      </div>
      <div className="mt-2 flex flex-wrap gap-2">
        {CHOICES.map(([choice, label]) => (
          <button
            key={choice}
            type="button"
            className="rounded-lg border border-amber-400 bg-white px-2 py-1 font-medium text-amber-900 hover:bg-amber-100 focus-visible:outline-2 focus-visible:outline-amber-700"
            onClick={() => onDecide(choice)}
          >
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}
