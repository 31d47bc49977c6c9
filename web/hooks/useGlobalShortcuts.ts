import { useEffect, useState } from "react";
import { invokeShellCommand, type GlobalShortcutsStatus } from "../core/bridge/commands";
import { readShortcutsStatus } from "../core/bridge/shortcuts";
import { getShellInvoke, type ShellInvoke } from "../core/bridge/shellRuntime";
import type { TimerPreferences } from "../core/records";

export type ShortcutsView =
  | { kind: "browser" }
  | { kind: "binding" }
  | { kind: "bound"; status: GlobalShortcutsStatus }
  | { kind: "failed"; message: string };

export interface GlobalShortcutsOptions {
  preferences: Pick<TimerPreferences, "shortcutToggleTimer" | "shortcutShowWindow">;
  /**
   * Whether the preferences are the stored ones yet. The defaults in force before are nobody's
   * choice: handing them over would release the user's keys at every page load.
   */
  known: boolean;
  invoke?: ShellInvoke;
}

/**
 * Hands the device's global shortcut keys to the shell (which keeps nothing of its own) once the
 * preferences are known and whenever the keys change, and tells what the desktop made of them.
 * Outside the shell: "browser".
 */
export function useGlobalShortcuts({ preferences, known, invoke = getShellInvoke() }: GlobalShortcutsOptions): ShortcutsView {
  const { shortcutToggleTimer: toggleTimer, shortcutShowWindow: showWindow } = preferences;
  const [view, setView] = useState<ShortcutsView>(invoke ? { kind: "binding" } : { kind: "browser" });

  useEffect(() => {
    if (!invoke || !known) return;
    let current = true;
    setView({ kind: "binding" });
    invokeShellCommand(invoke, "set_global_shortcuts", { toggleTimer, showWindow }).then(
      (answer) => {
        if (!current) return;
        const status = readShortcutsStatus(answer);
        setView(status ? { kind: "bound", status } : { kind: "failed", message: "This version of the app cannot set global shortcuts" });
      },
      (error: unknown) => {
        console.error("[shortcuts] failed to set the global shortcuts:", error);
        if (current) setView({ kind: "failed", message: String(error) });
      },
    );
    return () => {
      current = false;
    };
  }, [invoke, known, toggleTimer, showWindow]);
  return view;
}
