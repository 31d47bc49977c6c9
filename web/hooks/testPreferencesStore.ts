import { vi } from "vitest";
import { TIMER_PREFERENCES_CHANGED_EVENT } from "../core/events";
import type { TimerPreferences } from "../core/records";

/**
 * The stored preferences behind the store's two operations, for hook tests. A change applies to
 * what is stored at that moment and is announced as the page store announces it; `replace` is a
 * save by another page, which this page does not hear of.
 */
export function memoryPreferencesStore(initial: TimerPreferences) {
  let stored = initial;
  return {
    getTimerPreferences: vi.fn(async () => stored),
    updateTimerPreferences: vi.fn(async (change: (current: TimerPreferences) => TimerPreferences) => {
      stored = change(stored);
      window.dispatchEvent(new Event(TIMER_PREFERENCES_CHANGED_EVENT));
      return stored;
    }),
    stored: () => stored,
    replace: (next: TimerPreferences) => void (stored = next),
    /** The next read answers only when released, with what was stored when it began (as IndexedDB reads do). */
    holdNextRead() {
      let release = () => {};
      this.getTimerPreferences.mockImplementationOnce(() => {
        const copy = stored;
        return new Promise((resolve) => (release = () => resolve(copy)));
      });
      return () => release();
    },
  };
}
