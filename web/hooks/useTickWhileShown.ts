import { useEffect, useRef } from "react";

/**
 * Calls `tick` once a second while the page is shown, and at once when it is shown again or
 * `enabled` turns on. A hidden or minimised window does no display work: the tray's own ticker
 * keeps the title moving meanwhile.
 */
export function useTickWhileShown(tick: () => void, enabled = true): void {
  const wasEnabled = useRef(enabled);
  useEffect(() => {
    if (!enabled) {
      wasEnabled.current = false;
      return;
    }
    // Turned on after a pause: the time it shows is stale.
    if (!wasEnabled.current && !document.hidden) tick();
    wasEnabled.current = true;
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
  }, [tick, enabled]);
}
