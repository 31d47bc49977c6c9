/** Minutes of a preference as milliseconds; negative minutes count as none. */
export function minutesToMs(minutes: number): number {
  return Math.max(0, minutes) * 60_000;
}

// A year: longer settings would only overflow the shell's millisecond arithmetic.
export const MAX_SETTING_MINUTES = 525_600;

/** A typed minutes setting: a whole number from 1 to a year, or null to keep the previous value. */
export function parseMinutesSetting(text: string): number | null {
  if (text.trim() === "") return null;
  const minutes = Number(text);
  return Number.isInteger(minutes) && minutes >= 1 && minutes <= MAX_SETTING_MINUTES ? minutes : null;
}
