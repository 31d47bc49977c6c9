import { useCallback, useEffect, useState } from "react";
import { isShellRuntime } from "../core/bridge/shellRuntime";
import type { TimerState } from "../core/records";
import { runningTitle } from "../core/runningTitle";
import { elapsedAt } from "../core/timer/timerTransitions";
import { useTickWhileShown } from "./useTickWhileShown";

/**
 * In a browser, the tab's title counts the running timer and names its customer, and is the page's
 * own title again while nothing runs. Inside the shell the window keeps its name (the tray shows
 * the time there). The seconds move only while the page is shown; it catches up when shown again.
 */
export function useRunningTitle(state: TimerState, customerName: string | undefined): void {
  const [pageTitle] = useState(() => document.title);
  const running = state.kind === "running" && !isShellRuntime() ? state : null;

  const show = useCallback(() => {
    document.title = running ? runningTitle(elapsedAt(running, Date.now()), customerName) : pageTitle;
  }, [running, customerName, pageTitle]);

  useEffect(() => {
    show();
    return () => void (document.title = pageTitle);
  }, [show, pageTitle]);
  useTickWhileShown(show, running !== null);
}
