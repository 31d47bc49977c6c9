import { useCallback, useState, type ReactNode } from "react";
import type { TimerState } from "../core/records";
import { formatElapsed } from "../core/format";
import { elapsedAt } from "../core/timer/timerTransitions";
import { useTickWhileShown } from "../hooks/useTickWhileShown";

/**
 * Renders `children` with the current time, afresh each second while the page is shown and
 * `ticking` holds. Only this part re-renders with the clock: the page around it stays as it was.
 */
export function EverySecond({ children, ticking = true }: { children: (nowMs: number) => ReactNode; ticking?: boolean }) {
  const [nowMs, setNowMs] = useState(Date.now);
  useTickWhileShown(useCallback(() => setNowMs(Date.now()), []), ticking);
  return children(nowMs);
}

/** The timer's elapsed time as hours, minutes and seconds; only a running timer ticks. */
export function ElapsedLabel({ state }: { state: TimerState }) {
  if (state.kind !== "running") return formatElapsed(elapsedAt(state, 0));
  return <EverySecond>{(nowMs) => formatElapsed(elapsedAt(state, nowMs))}</EverySecond>;
}
