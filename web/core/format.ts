const twoDigits = (value: number) => String(value).padStart(2, "0");

/** Hours, minutes and seconds such as 01:05:09; hours are not capped. */
export function formatElapsed(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return [Math.floor(seconds / 3600), Math.floor((seconds % 3600) / 60), seconds % 60].map(twoDigits).join(":");
}

/** Hours from start to end, negative when the end is earlier; not rounded. */
export function hoursBetween(startedAt: string, endedAt: string): number {
  return (Date.parse(endedAt) - Date.parse(startedAt)) / 3_600_000;
}

/** An amount with exactly two decimals. */
export function money(amount: number): string {
  return amount.toFixed(2);
}
