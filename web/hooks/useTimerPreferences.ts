import { useCallback, useEffect, useRef, useState } from "react";
import { TIMER_PREFERENCES_CHANGED_EVENT } from "../core/events";
import { DEFAULT_TIMER_PREFERENCES, type TimerPreferences, type TimerPreferencesChange } from "../core/records";
import * as pageStore from "../core/store";

export interface TimerPreferencesOptions {
  /** Preferences held by the caller: followed as given, never loaded or saved here. */
  preferences?: TimerPreferences;
  /** Receives changed preferences in place of saving them. */
  onPreferencesChange?: (preferences: TimerPreferences) => void;
  /** The stored preferences when the caller read them already: known from the first render. */
  initial?: TimerPreferences;
  store?: Pick<pageStore.LocalStore, "getTimerPreferences" | "updateTimerPreferences">;
}

/**
 * The device's timer preferences: the caller's, or the stored ones, loaded at once and again
 * whenever a page saves them. A change is shown at once and stored as a change of the newest
 * stored preferences, so it never writes back what the screen showed over a newer choice.
 * `known` stays false until the stored ones are read (or could not be), as until then the
 * preferences shown are only the defaults, not the user's choice.
 */
export function useTimerPreferences({ preferences: given, onPreferencesChange, initial, store = pageStore }: TimerPreferencesOptions = {}) {
  const [own, setOwn] = useState<TimerPreferences>(given ?? initial ?? DEFAULT_TIMER_PREFERENCES);
  const [followed, setFollowed] = useState(given);
  const [loaded, setLoaded] = useState(initial !== undefined);
  // A new record from the caller replaces whatever was used meanwhile.
  if (given !== followed) {
    setFollowed(given);
    if (given) setOwn(given);
  }
  const controlled = given !== undefined;
  const { getTimerPreferences, updateTimerPreferences } = store;
  const reload = useRef<() => void>(undefined);

  useEffect(() => {
    if (controlled) return;
    let ended = false;
    let loads = 0;
    const load = () => {
      // Only the newest read counts: an older one may have begun before a change was stored.
      const read = ++loads;
      const newest = () => !ended && read === loads;
      return getTimerPreferences()
        .then(
          (stored) => newest() && setOwn(stored),
          (error: unknown) => console.error("[idle-policy] failed to load timer preferences:", error),
        )
        .finally(() => newest() && setLoaded(true));
    };
    void load();
    reload.current = load;
    window.addEventListener(TIMER_PREFERENCES_CHANGED_EVENT, load);
    return () => {
      ended = true;
      reload.current = undefined;
      window.removeEventListener(TIMER_PREFERENCES_CHANGED_EVENT, load);
    };
  }, [controlled, getTimerPreferences]);

  const latest = useRef({ own, controlled, onPreferencesChange, updateTimerPreferences });
  useEffect(() => {
    latest.current = { own, controlled, onPreferencesChange, updateTimerPreferences };
  });

  const changePreferences = useCallback(async (change: TimerPreferencesChange) => {
    // On screen at once, over any change not yet rendered; what is stored comes back with the
    // reload that the store's announcement starts.
    setOwn(change);
    const { own, controlled, onPreferencesChange, updateTimerPreferences } = latest.current;
    if (onPreferencesChange) onPreferencesChange(change(own));
    else if (!controlled) {
      // Not stored: the screen goes back to what is.
      await updateTimerPreferences(change).catch((error: unknown) => {
        reload.current?.();
        throw error;
      });
    }
  }, []);

  return { preferences: own, known: controlled || loaded, changePreferences };
}
