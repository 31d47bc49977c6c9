import { ChevronDown } from "lucide-react";
import type { ComponentPropsWithoutRef, ReactNode, Ref } from "react";

/** A white card of the light screens. */
export function Panel({ className = "", ...props }: ComponentPropsWithoutRef<"section">) {
  return <section className={`rounded-2xl border border-slate-200/80 bg-white shadow-sm ${className}`} {...props} />;
}

/** A chevron that turns up when its card is expanded. */
export function Chevron({ expanded }: { expanded: boolean }) {
  return <ChevronDown aria-hidden className={`size-5 shrink-0 text-slate-500 transition-transform ${expanded ? "rotate-180" : ""}`} />;
}

/** The small caption above a card's title. */
export function PanelLabel({ children }: { children: ReactNode }) {
  return <span className="block text-[0.7rem] font-semibold uppercase tracking-wider text-slate-500">{children}</span>;
}

interface PanelToggleProps {
  label: string;
  title?: ReactNode;
  expanded: boolean;
  onToggle: () => void;
  /** Shown before the chevron, e.g. a count. */
  badge?: ReactNode;
  ref?: Ref<HTMLButtonElement>;
}

/** A card header that expands and collapses the card and announces which it is. */
export function PanelToggle({ label, title, expanded, onToggle, badge, ref }: PanelToggleProps) {
  return (
    <button
      ref={ref}
      type="button"
      aria-expanded={expanded}
      onClick={onToggle}
      className="flex w-full items-center gap-3 rounded-2xl px-4 py-3 text-left focus-visible:outline-2 focus-visible:outline-[#14735f]"
    >
      <span className="min-w-0 flex-1">
        <PanelLabel>{label}</PanelLabel>
        {title !== undefined && <span className="block truncate text-base font-semibold text-[#17212b]">{title}</span>}
      </span>
      {badge}
      <Chevron expanded={expanded} />
    </button>
  );
}

/** A small rounded count or state. */
export function Badge({ children, className = "bg-slate-100 text-slate-600" }: { children: ReactNode; className?: string }) {
  return <span className={`inline-flex shrink-0 items-center rounded-full px-2 py-0.5 text-xs font-semibold ${className}`}>{children}</span>;
}

/** The dashed box of an empty list. */
export function EmptyNote({ children }: { children: ReactNode }) {
  return <p className="rounded-xl border border-dashed border-slate-300 px-4 py-5 text-center text-sm text-slate-500">{children}</p>;
}
