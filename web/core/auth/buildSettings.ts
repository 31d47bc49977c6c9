/** Settings fixed when the pages are built (ZENTIMO_* variables); the defaults suit a local backend. */
export interface BuildSettings {
  /** Origin of the cloud backend project. */
  backendUrl: string;
  /** The project's public client key; not a user credential. */
  publishableKey: string;
  /** Address of the desktop installer; empty hides the download link. */
  downloadUrl: string;
}

export const buildSettings: BuildSettings = Object.freeze({
  backendUrl: import.meta.env.ZENTIMO_BACKEND_URL ?? "http://127.0.0.1:54321",
  publishableKey: import.meta.env.ZENTIMO_PUBLISHABLE_KEY ?? "zentimo-local-publishable-key",
  downloadUrl: import.meta.env.ZENTIMO_DOWNLOAD_URL ?? "",
});
