import { useCallback, useEffect } from "react";
import type { DesktopBridge } from "../core/bridge/desktopBridge";
import { runTrayAction, type TrayActionHandlers } from "../core/bridge/trayActions";
import type { Customer, Session, TimerState } from "../core/records";
import { listSessions } from "../core/store";
import { toggleStep } from "../core/timer/toggle";

export interface TimerCommandListenerOptions extends Omit<TrayActionHandlers, "onToggleTimer"> {
  bridge: DesktopBridge;
  /** The customers a tray "select" may name; others are ignored. */
  customers: readonly Customer[];
  /** The timer as it is, for the start-or-stop shortcut. */
  timerState: TimerState;
  ownerUserId: string;
  /** Where the shortcut finds the last customer; the local store unless a test gives its own. */
  loadSessions?: (ownerUserId: string) => Promise<readonly Session[]>;
}

/** Carries out the tray menu's actions while mounted; renewed whenever an input changes. */
export function useTimerCommandListener({
  bridge,
  customers,
  timerState,
  ownerUserId,
  loadSessions = listSessions,
  onSelectCustomer,
  onPause,
  onResume,
  onStop,
  onLogout,
  onAwayChoice,
}: TimerCommandListenerOptions): void {
  const onToggleTimer = useCallback(async () => {
    // Only an idle timer needs the sessions, to find the customer to start.
    const sessions = timerState.kind === "idle" ? await loadSessions(ownerUserId) : [];
    const next = toggleStep(timerState, sessions, customers);
    if (next.step === "stop") return onStop();
    if (next.step === "resume") return onResume();
    if (next.step === "start") return onSelectCustomer(next.customer);
  }, [timerState, loadSessions, ownerUserId, customers, onStop, onResume, onSelectCustomer]);

  useEffect(
    () =>
      bridge.onTrayAction((detail) =>
        runTrayAction(detail, customers, { onSelectCustomer, onPause, onResume, onStop, onLogout, onAwayChoice, onToggleTimer }),
      ),
    [bridge, customers, onSelectCustomer, onPause, onResume, onStop, onLogout, onAwayChoice, onToggleTimer],
  );
}
