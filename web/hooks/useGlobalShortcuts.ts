import { useEffect, useState } from "react";
import { invokeShellCommand, type GlobalShortcutsStatus } from "../core/bridge/commands";
import { readShortcutsStatus } from "../core/bridge/shortcuts";
import { getShellInvoke, type ShellInvoke } from "../core/bridge/shellRuntime";
import { TIMER_PREFERENCES_CHANGED_EVENT } from "../core/events";
import * as pageStore from "../core/store";

export type ShortcutsView =
  | { kind: "browser" }
  | { kind: "binding" }
  | { kind: "bound"; status: GlobalShortcutsStatus }
  | { kind: "failed"; message: string };

interface Keys {
  toggleTimer: string;
  showWindow: string;
}

/**
 * Hands the device's global shortcut keys to the shell (which keeps nothing of its own) once they
 * are read from the store and whenever they are saved, and tells what the desktop made of them.
 * The keys are read here rather than taken from the page's preferences, so the defaults in force
 * before the stored record loads never release the user's keys. Outside the shell: "browser".
 */
export function useGlobalShortcuts({
  invoke = getShellInvoke(),
  store = pageStore,
}: { invoke?: ShellInvoke; store?: Pick<pageStore.LocalStore, "getTimerPreferences"> } = {}): ShortcutsView {
  const [keys, setKeys] = useState<Keys | null>(null);
  const [view, setView] = useState<ShortcutsView>(invoke ? { kind: "binding" } : { kind: "browser" });
  const { getTimerPreferences } = store;

  useEffect(() => {
    if (!invoke) return;
    let ended = false;
    const load = () =>
      getTimerPreferences().then(
        ({ shortcutToggleTimer, shortcutShowWindow }) =>
          ended ||
          setKeys((known) =>
            known?.toggleTimer === shortcutToggleTimer && known.showWindow === shortcutShowWindow
              ? known
              : { toggleTimer: shortcutToggleTimer, showWindow: shortcutShowWindow },
          ),
        (error: unknown) => console.error("[shortcuts] failed to load the keys:", error),
      );
    void load();
    window.addEventListener(TIMER_PREFERENCES_CHANGED_EVENT, load);
    return () => {
      ended = true;
      window.removeEventListener(TIMER_PREFERENCES_CHANGED_EVENT, load);
    };
  }, [invoke, getTimerPreferences]);

  useEffect(() => {
    if (!invoke || !keys) return;
    let current = true;
    setView({ kind: "binding" });
    invokeShellCommand(invoke, "set_global_shortcuts", keys).then(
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
  }, [invoke, keys]);
  return view;
}
