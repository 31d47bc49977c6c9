import { ZentimoLogo } from "./ZentimoLogo";

/**
 * The product mark in its round badge beside the name, as every header shows it. Where the page
 * has no heading of its own, the name is its top-level heading.
 */
export function ZentimoBrand({ large = false, heading = false }: { large?: boolean; heading?: boolean }) {
  const Name = heading ? "h1" : "span";
  return (
    <div className="flex items-center gap-2.5">
      <span className={`grid place-items-center rounded-full bg-[rgb(20,115,95)]/25 text-emerald-300 ${large ? "size-9" : "size-8"}`}>
        <ZentimoLogo className={large ? "size-5" : "size-4.5"} />
      </span>
      <Name className={large ? "text-xl font-extrabold tracking-tight" : "text-lg font-semibold tracking-tight"}>Zentimo</Name>
    </div>
  );
}
