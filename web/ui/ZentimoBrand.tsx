import { ZentimoLogo } from "./ZentimoLogo";

/** The product mark in its round badge beside the name, as every header shows it. */
export function ZentimoBrand({ large = false }: { large?: boolean }) {
  return (
    <div className="flex items-center gap-2.5">
      <span className={`grid place-items-center rounded-full bg-[rgb(20,115,95)]/25 text-emerald-300 ${large ? "size-9" : "size-8"}`}>
        <ZentimoLogo className={large ? "size-5" : "size-4.5"} />
      </span>
      <span className={large ? "text-xl font-extrabold tracking-tight" : "text-lg font-semibold tracking-tight"}>Zentimo</span>
    </div>
  );
}
