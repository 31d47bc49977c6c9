/** Billing rules of the report: how each session's time is rounded, and what it earns in cents. */

export const ROUNDING_MODES = [
  { value: "none", label: "None" },
  { value: "up", label: "Up" },
  { value: "nearest", label: "Nearest" },
  { value: "down", label: "Down" },
] as const;

export type RoundingMode = (typeof ROUNDING_MODES)[number]["value"];

export const ROUNDING_MINUTES = [1, 5, 6, 10, 15, 30, 60] as const;

export type RoundingMinutes = (typeof ROUNDING_MINUTES)[number];

export interface SessionRounding {
  mode: RoundingMode;
  minutes: RoundingMinutes;
}

export const NO_ROUNDING: SessionRounding = Object.freeze({ mode: "none", minutes: 15 });

/** The rounding held in the device's preferences; anything unknown reads as the default. */
export function roundingFrom(stored: { reportRoundingMode?: unknown; reportRoundingMinutes?: unknown }): SessionRounding {
  const mode = ROUNDING_MODES.find(({ value }) => value === stored.reportRoundingMode)?.value ?? NO_ROUNDING.mode;
  const minutes = ROUNDING_MINUTES.find((value) => value === stored.reportRoundingMinutes) ?? NO_ROUNDING.minutes;
  return { mode, minutes };
}

/** A worked time in milliseconds rounded to the increment; halves go up. */
export function roundDurationMs(durationMs: number, { mode, minutes }: SessionRounding): number {
  const step = minutes * 60_000;
  // Integer milliseconds over a whole number of minutes: the quotient is exact on every boundary.
  switch (mode) {
    case "none":
      return durationMs;
    case "up":
      return Math.ceil(durationMs / step) * step;
    case "down":
      return Math.floor(durationMs / step) * step;
    case "nearest":
      return Math.floor(durationMs / step + 0.5) * step;
  }
}

/**
 * What a worked time earns at an hourly rate, in whole cents rounded half up. The product is
 * read to 15 significant digits first, so binary noise such as 100.49999999999999 cents (for
 * 1.005) counts as the half it stands for.
 */
export function amountCents(durationMs: number, hourlyRate: number): number {
  const cents = (durationMs * hourlyRate) / 36_000;
  return Math.floor(Number(cents.toPrecision(15)) + 0.5);
}

/** A session's worked time, before and after rounding, and what each earns. */
export interface SessionBilling {
  exactMs: number;
  exactCents: number;
  billedMs: number;
  billedCents: number;
}

export function sessionBilling(startedAt: string, endedAt: string, hourlyRate: number, rounding: SessionRounding): SessionBilling {
  const exactMs = Date.parse(endedAt) - Date.parse(startedAt);
  const billedMs = roundDurationMs(exactMs, rounding);
  return { exactMs, exactCents: amountCents(exactMs, hourlyRate), billedMs, billedCents: amountCents(billedMs, hourlyRate) };
}

export const MS_PER_HOUR = 3_600_000;
