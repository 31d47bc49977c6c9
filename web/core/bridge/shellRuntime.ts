/** Sends one shell command with its argument record; resolves with the JSON answer, rejects with the error text. */
export type ShellInvoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

interface ShellWindow {
  __SHELL__?: { core?: { invoke?: ShellInvoke } };
  __SHELL_INTERNALS__?: { invoke?: ShellInvoke };
}

function shellWindow(): ShellWindow | undefined {
  return typeof window === "undefined" ? undefined : (window as ShellWindow);
}

/** True when the page was loaded from the desktop shell's embedded pages. */
export function isShellStaticExport(): boolean {
  return typeof window !== "undefined" && window.location.protocol === "shell:";
}

/** True inside the desktop shell: its bridge objects are on the page, or the page came from its scheme. */
export function isShellRuntime(): boolean {
  const page = shellWindow();
  return page?.__SHELL__ !== undefined || page?.__SHELL_INTERNALS__ !== undefined || isShellStaticExport();
}

/** The shell's command-invocation function, or undefined outside the shell. */
export function getShellInvoke(): ShellInvoke | undefined {
  const page = shellWindow();
  return page?.__SHELL__?.core?.invoke ?? page?.__SHELL_INTERNALS__?.invoke;
}
