// Class names the panel's parts share. A focus ring stands out 3:1 from what it is drawn on: pale
// green on the dark panel, the deep green on the white session card.
const focusRing = "focus-visible:outline-2 focus-visible:outline-offset-2";

export const iconButtonClass = `grid size-8 place-items-center rounded-lg text-white/70 hover:bg-white/10 hover:text-white ${focusRing} focus-visible:outline-emerald-300`;

/** A button of the white session card. */
export const buttonClass = `inline-flex items-center justify-center gap-1.5 rounded-lg px-3 py-2 text-sm font-semibold disabled:cursor-not-allowed disabled:opacity-50 ${focusRing} focus-visible:outline-[rgb(20,115,95)]`;

/** The badge of a timer state: running green, paused amber, stopped grey. */
export const STATUS_BADGE = {
  running: { text: "Running", className: "bg-emerald-100 text-emerald-800" },
  paused: { text: "Paused", className: "bg-amber-100 text-amber-800" },
  idle: { text: "Stopped", className: "bg-slate-200 text-slate-600" },
} as const;
