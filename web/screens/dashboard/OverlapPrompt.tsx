import type { Overlap } from "../../core/sessionOverlap";
import { primaryButton, secondaryButton } from "../../ui/buttonStyles";
import { formatSessionTime } from "./sessionDates";

export type OverlapAnswer = "trim" | "keep" | null;

interface OverlapPromptProps {
  overlaps: readonly Overlap[];
  canTrim: boolean;
  customerNames: ReadonlyMap<string, string>;
  onAnswer: (answer: OverlapAnswer) => void;
}

/** Names the first overlapped session (or the timer) and asks whether to trim it or save anyway. */
export function OverlapPrompt({ overlaps, canTrim, customerNames, onAnswer }: OverlapPromptProps) {
  const [first] = overlaps;
  const customerId = first.kind === "session" ? first.session.customerId : first.customerId;
  const name = customerNames.get(customerId) ?? "Unknown customer";
  const period =
    first.kind === "session"
      ? `${name} · ${formatSessionTime(first.session.startedAt)}–${first.session.endedAt ? formatSessionTime(first.session.endedAt) : "Running"}`
      : `the running timer (${name} · since ${formatSessionTime(first.startedAt)})`;
  const more = overlaps.length > 1 ? ` and ${overlaps.length - 1} more` : "";
  return (
    <div role="alertdialog" aria-label="Overlapping session" className="flex flex-col gap-2 rounded-xl border border-amber-300 bg-amber-50 p-3 text-sm text-[#17212b]">
      <p className="font-semibold">
        This session overlaps {period}
        {more}.
      </p>
      {overlaps.some((overlap) => overlap.kind === "timer") && <p className="text-slate-600">The running timer is never trimmed.</p>}
      <div className="flex flex-wrap gap-2">
        {canTrim && (
          <button type="button" className={primaryButton} onClick={() => onAnswer("trim")}>
            Trim the other session
          </button>
        )}
        <button type="button" className={canTrim ? secondaryButton : primaryButton} onClick={() => onAnswer("keep")}>
          Save anyway
        </button>
        <button type="button" className={secondaryButton} onClick={() => onAnswer(null)}>
          Cancel
        </button>
      </div>
    </div>
  );
}
