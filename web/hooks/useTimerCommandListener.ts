import { useEffect } from "react";
import type { DesktopBridge } from "../core/bridge/desktopBridge";
import { runTrayAction, type TrayActionHandlers } from "../core/bridge/trayActions";
import type { Customer } from "../core/records";

export interface TimerCommandListenerOptions extends TrayActionHandlers {
  bridge: DesktopBridge;
  /** The customers a tray "select" may name; others are ignored. */
  customers: readonly Customer[];
}

/** Carries out the tray menu's actions while mounted; renewed whenever an input changes. */
export function useTimerCommandListener({ bridge, customers, onSelectCustomer, onPause, onResume, onStop, onLogout, onAwayChoice }: TimerCommandListenerOptions): void {
  useEffect(
    () =>
      bridge.onTrayAction((detail) =>
        runTrayAction(detail, customers, { onSelectCustomer, onPause, onResume, onStop, onLogout, onAwayChoice }),
      ),
    [bridge, customers, onSelectCustomer, onPause, onResume, onStop, onLogout, onAwayChoice],
  );
}
