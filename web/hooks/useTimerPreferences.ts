import { useCallback, useEffect, useRef, useState } from "react";
import { TIMER_PREFERENCES_CHANGED_EVENT } from "../core/events";
import { DEFAULT_TIMER_PREFERENCES, type TimerPreferences } from "../core/records";
import * as pageStore from "../core/store";

export interface TimerPreferencesOptions {
  /** Preferences held by the caller: followed as given, never loaded or saved here. */
  preferences?: TimerPreferences;
  /** Receives changed preferences in place of saving them. */
  onPreferencesChange?: (preferences: TimerPreferences) => void;
  /** The stored preferences when the caller read them already: known from the first render. */
  initial?: TimerPreferences;
  store?: Pick<pageStore.LocalStore, "getTimerPreferences" | "saveTimerPreferences">;
}

/**
 * The device's timer preferences: the caller's, or the stored ones, loaded at once and again
 * whenever a page saves them. A change is used at once, then handed to the caller or saved.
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
  const { getTimerPreferences, saveTimerPreferences } = store;

  useEffect(() => {
    if (controlled) return;
    let ended = false;
    const load = () =>
      getTimerPreferences()
        .then(
          (stored) => ended || setOwn(stored),
          (error: unknown) => console.error("[idle-policy] failed to load timer preferences:", error),
        )
        .finally(() => ended || setLoaded(true));
    void load();
    window.addEventListener(TIMER_PREFERENCES_CHANGED_EVENT, load);
    return () => {
      ended = true;
      window.removeEventListener(TIMER_PREFERENCES_CHANGED_EVENT, load);
    };
  }, [controlled, getTimerPreferences]);

  const latest = useRef({ controlled, onPreferencesChange, saveTimerPreferences });
  useEffect(() => {
    latest.current = { controlled, onPreferencesChange, saveTimerPreferences };
  });

  const changePreferences = useCallback(async (next: TimerPreferences) => {
    setOwn(next);
    setLoaded(true);
    const { controlled, onPreferencesChange, saveTimerPreferences } = latest.current;
    if (onPreferencesChange) onPreferencesChange(next);
    else if (!controlled) await saveTimerPreferences(next);
  }, []);

  return { preferences: own, known: controlled || loaded, changePreferences };
}
