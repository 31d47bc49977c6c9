/** Settings fixed when the pages are built (ZENTIMO_* variables). */
export interface BuildSettings {
  /** Origin of the cloud backend project; empty: the local cloud (see `backendAddress`). */
  backendUrl: string;
  /** The project's public client key; not a user credential. */
  publishableKey: string;
  /** Address of the macOS desktop installer; empty hides the download link on a Mac. */
  downloadUrl: string;
  /** Address of the Linux desktop package; empty hides the download link on Linux. */
  linuxDownloadUrl: string;
  /** How long a mailed sign-in code lasts; the cloud's setting, 10 minutes by default. */
  codeLifetimeMs: number;
}

/** A positive whole number of seconds as milliseconds, else the fallback. */
export function secondsSetting(text: string | undefined, fallbackSeconds: number): number {
  const seconds = Number(text);
  return (Number.isSafeInteger(seconds) && seconds > 0 ? seconds : fallbackSeconds) * 1000;
}

export const buildSettings: BuildSettings = Object.freeze({
  backendUrl: import.meta.env.ZENTIMO_BACKEND_URL ?? "",
  publishableKey: import.meta.env.ZENTIMO_PUBLISHABLE_KEY ?? "zentimo-local-publishable-key",
  downloadUrl: import.meta.env.ZENTIMO_DOWNLOAD_URL ?? "",
  linuxDownloadUrl: import.meta.env.ZENTIMO_LINUX_DOWNLOAD_URL ?? "",
  codeLifetimeMs: secondsSetting(import.meta.env.ZENTIMO_CODE_LIFETIME_SECONDS, 600),
});

/** Where zentimo-cloud listens unless told otherwise. */
export const LOCAL_CLOUD_URL = "http://127.0.0.1:54321";

/**
 * The address the cloud client talks to: the built setting; without one, the page's own origin
 * when it was served over http(s) (zentimo-cloud serves the pages beside its API), else the
 * local cloud's default address (the desktop shell's pages have no http origin).
 */
export function backendAddress(setting = buildSettings.backendUrl, location: Pick<Location, "protocol" | "origin"> | undefined = globalThis.location): string {
  if (setting.trim()) return setting.trim();
  if (location && (location.protocol === "http:" || location.protocol === "https:")) return location.origin;
  return LOCAL_CLOUD_URL;
}
