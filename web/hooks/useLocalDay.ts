import { useEffect, useState } from "react";
import { localDayStart } from "../core/timesheet";

/**
 * Local midnight of today, renewed when the day turns and whenever the page is shown again (a
 * timer waits out a sleep, so the turn may have passed unseen). What changes only by the day, such
 * as the report's "today", needs no clock that ticks every second.
 */
export function useLocalDay(): number {
  const [day, setDay] = useState(() => localDayStart(Date.now()));
  useEffect(() => {
    let turn: ReturnType<typeof setTimeout> | undefined;
    const check = () => {
      const today = localDayStart(Date.now());
      setDay(today);
      clearTimeout(turn);
      const tomorrow = new Date(today);
      tomorrow.setDate(tomorrow.getDate() + 1);
      turn = setTimeout(check, tomorrow.getTime() - Date.now());
    };
    const onVisibilityChange = () => {
      if (!document.hidden) check();
    };
    check();
    document.addEventListener("visibilitychange", onVisibilityChange);
    return () => {
      clearTimeout(turn);
      document.removeEventListener("visibilitychange", onVisibilityChange);
    };
  }, []);
  return day;
}
