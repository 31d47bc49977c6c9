import { useEffect } from "react";

/**
 * Calls `tick` once a second while the page is shown, and at once when it is shown again. A hidden
 * or minimised window does no display work: the tray's own ticker keeps the title moving meanwhile.
 */
export function useTickWhileShown(tick: () => void): void {
  useEffect(() => {
    let interval = document.hidden ? undefined : setInterval(tick, 1000);
    const onVisibilityChange = () => {
      clearInterval(interval);
      interval = undefined;
      if (document.hidden) return;
      tick();
      interval = setInterval(tick, 1000);
    };
    document.addEventListener("visibilitychange", onVisibilityChange);
    return () => {
      clearInterval(interval);
      document.removeEventListener("visibilitychange", onVisibilityChange);
    };
  }, [tick]);
}
