import { APP_VERSION } from "../core/version";

/** "v" and the application version, as a small pill for the dark headers. */
export function VersionPill() {
  return (
    <span className="inline-flex items-center rounded-full border border-white/15 bg-white/10 px-2.5 py-0.5 text-xs font-semibold tabular-nums text-white/75">
      v{APP_VERSION}
    </span>
  );
}
