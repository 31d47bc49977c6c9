import { useCallback, useEffect, useState } from "react";
import { TIMER_CONTINUED_ELSEWHERE_EVENT } from "../core/events";

/** Whether another device's newer timer has ended the period this page was timing, until dismissed. */
export function useTimerContinuedElsewhere() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const onContinued = () => setShown(true);
    window.addEventListener(TIMER_CONTINUED_ELSEWHERE_EVENT, onContinued);
    return () => window.removeEventListener(TIMER_CONTINUED_ELSEWHERE_EVENT, onContinued);
  }, []);
  return { shown, dismiss: useCallback(() => setShown(false), []) };
}
