import { SYSTEM_IDLE_SIGNAL_EVENT, TRAY_ACTION_EVENT } from "../events";
import { whenWritten as pageWritten } from "../store";
import { invokeShellCommand, type TrayState } from "./commands";
import { getShellInvoke, type ShellInvoke } from "./shellRuntime";

export interface DesktopBridgeOptions {
  /** Navigates the page; the fallback of the two openers outside the shell. */
  open?: (url: string) => void;
  shellOpenDashboard?: () => void;
  shellOpenCompactTimer?: () => void;
  invoke?: ShellInvoke;
  /** Settles once the page's writes begun so far are done (the page store's by default). */
  whenWritten?: () => Promise<void>;
}

/** The shell's services as the page uses them, with plain web fallbacks outside the shell. */
export interface DesktopBridge {
  capabilities: { shell: boolean };
  openDashboard(): void;
  openCompactTimer(): void;
  /** Completes when the shell has answered; does nothing outside the shell. */
  updateTrayState(state: TrayState): Promise<void>;
  /** Each subscription returns the function that ends it. */
  onTrayAction(handler: (detail: unknown) => void): () => void;
  onSystemIdleSignal(handler: (detail: unknown) => void): () => void;
}

function listen(type: string, handler: (detail: unknown) => void): () => void {
  const listener = (event: Event) => handler((event as CustomEvent<unknown>).detail);
  window.addEventListener(type, listener);
  return () => window.removeEventListener(type, listener);
}

/** Subscribes to the shell's tray menu actions; returns the function that ends the subscription. */
export const onTrayAction = (handler: (detail: unknown) => void) => listen(TRAY_ACTION_EVENT, handler);

/** Subscribes to the shell's idle signals; returns the function that ends the subscription. */
export const onSystemIdleSignal = (handler: (detail: unknown) => void) => listen(SYSTEM_IDLE_SIGNAL_EVENT, handler);

export function createDesktopBridge(options: DesktopBridgeOptions = {}): DesktopBridge {
  const {
    open = (url) => window.location.assign(url),
    shellOpenDashboard,
    shellOpenCompactTimer,
    invoke = getShellInvoke(),
    whenWritten = pageWritten,
  } = options;

  // A change the page shows may still be on its way to the store, and leaving the page aborts
  // it (a tray resume followed at once by "Open compact timer" came back paused).
  const leave = (go: () => void) => void whenWritten().then(go);

  // The window commands navigate the page away, so their answers are not awaited; a failure
  // leaves the page where it is and is only worth a log line.
  function openWindow(command: "open_dashboard" | "open_compact_timer", fallback: string) {
    if (!invoke) return open(fallback);
    invokeShellCommand(invoke, command).catch((error: unknown) => console.error(`[desktop] ${command} failed:`, error));
  }

  return {
    capabilities: { shell: Boolean(shellOpenDashboard || shellOpenCompactTimer || invoke) },
    openDashboard: () => leave(() => (shellOpenDashboard ? shellOpenDashboard() : openWindow("open_dashboard", "/app/"))),
    openCompactTimer: () => leave(() => (shellOpenCompactTimer ? shellOpenCompactTimer() : openWindow("open_compact_timer", "/desktop/"))),
    async updateTrayState(state) {
      if (invoke) await invokeShellCommand(invoke, "set_tray_state", { state });
    },
    onTrayAction,
    onSystemIdleSignal,
  };
}
