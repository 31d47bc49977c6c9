/** True when the page was loaded from the desktop shell's embedded pages. */
export function isShellStaticExport(): boolean {
  return typeof window !== "undefined" && window.location.protocol === "shell:";
}
