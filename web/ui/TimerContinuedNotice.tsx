import { Info, X } from "lucide-react";
import { useTimerContinuedElsewhere } from "../hooks/useTimerContinuedElsewhere";
import { iconButton } from "./buttonStyles";
import { IconButton } from "./IconButton";

export const TIMER_CONTINUED_MESSAGE = "Timer continued on another device; your running session was saved";

/** Tells the user that a newer timer from another device took over and the period timed here was kept. */
export function TimerContinuedNotice({ className = "" }: { className?: string }) {
  const { shown, dismiss } = useTimerContinuedElsewhere();
  if (!shown) return null;
  return (
    <div role="status" className={`flex items-start gap-2 rounded-xl border border-sky-300 bg-sky-50 px-3 py-2 text-sm text-sky-900 ${className}`}>
      <Info aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0 text-sky-600" />
      <p className="flex-1">{TIMER_CONTINUED_MESSAGE}</p>
      <IconButton label="Dismiss" className={`${iconButton} -my-1 size-6`} onClick={dismiss}>
        <X aria-hidden="true" className="h-4 w-4" />
      </IconButton>
    </div>
  );
}
