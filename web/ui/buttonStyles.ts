/** Class names of the light screens' buttons: deep green primary, outlined secondary, red for danger. */

const base =
  "inline-flex items-center justify-center gap-2 rounded-lg px-3.5 py-2 text-sm font-semibold transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#14735f] disabled:cursor-not-allowed disabled:opacity-50";

export const primaryButton = `${base} bg-[#14735f] text-white hover:bg-[#0f5e4e]`;
export const secondaryButton = `${base} border border-slate-300 bg-white text-[#17212b] hover:bg-slate-50`;
export const dangerButton = `${base} bg-[#b42318] text-white hover:bg-[#912018]`;

/** A square icon button without a visible label; give it an aria-label. */
export const iconButton =
  "inline-flex size-8 shrink-0 items-center justify-center rounded-lg text-slate-500 transition-colors hover:bg-slate-100 hover:text-[#17212b] focus-visible:outline-2 focus-visible:outline-[#14735f]";

export const textInput =
  "w-full rounded-lg border border-slate-300 bg-white px-3 py-2 text-sm text-[#17212b] placeholder:text-slate-400 focus:border-[#14735f] focus:outline-none focus:ring-2 focus:ring-[#14735f] disabled:bg-slate-50 disabled:text-slate-400";

export const fieldLabel = "text-xs font-semibold text-slate-600";
