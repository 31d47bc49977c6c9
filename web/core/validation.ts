import * as z from "zod/mini";
import type { ActiveTimerState, AwayDecision, Session, TimerState } from "./records";

const DATE_TIME_WITH_OFFSET =
  /^(\d{4})-(\d{2})-(\d{2})T([01]\d|2[0-3]):([0-5]\d)(?::([0-5]\d)(?:\.(\d+))?)?(?:Z|([+-])(\d{2}):?(\d{2}))$/;

function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/**
 * A calendar-valid date, "T", hours and minutes, optional seconds and fraction, then "Z" or a
 * numeric offset with an optional colon. Lower case, a space for "T" or a missing zone fail.
 */
export function isDateTimeWithOffset(text: string): boolean {
  return calendarMatch(text) !== null;
}

function calendarMatch(text: string): RegExpExecArray | null {
  const match = DATE_TIME_WITH_OFFSET.exec(text);
  if (!match) return null;
  const year = +match[1];
  const month = +match[2];
  const day = +match[3];
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) ? match : null;
}

/**
 * The instant of a date-time with offset in milliseconds since the epoch, NaN for any other text.
 * One instant has many texts (the hosted cloud answers "+00:00" and trims the fraction's trailing
 * zeros), so timestamps of different origins are compared through this, never as text. Fraction
 * digits past the millisecond are dropped.
 */
export function instantOf(text: string): number {
  const match = calendarMatch(text);
  if (!match) return NaN;
  const [, year, month, day, hours, minutes, seconds = "0", fraction = "", sign, offsetHours = "0", offsetMinutes = "0"] = match;
  const local = Date.UTC(+year, +month - 1, +day, +hours, +minutes, +seconds, +fraction.padEnd(3, "0").slice(0, 3));
  const offsetMs = (+offsetHours * 60 + +offsetMinutes) * 60_000;
  return sign === "-" ? local + offsetMs : local - offsetMs;
}

const id = z.string().check(z.minLength(1));
const dateTime = z.string().check(z.refine(isDateTimeWithOffset, { message: "Invalid date-time" }));
const amount = z.number().check(z.minimum(0));
export const CURRENCY_MESSAGE = "Use an ISO 4217 currency code";
const CURRENCY_CODE = /^[A-Z]{3}$/;
const currency = z.string().check(z.regex(CURRENCY_CODE, CURRENCY_MESSAGE));

/** Exactly three letters A to Z; the form only, no list of real codes is consulted. */
export const isCurrencyCode = (text: string): boolean => CURRENCY_CODE.test(text);

/** What the customer form says about values it refuses. */
export const CUSTOMER_FORM_MESSAGES = {
  name: "Enter a customer name",
  currency: `${CURRENCY_MESSAGE}: three letters, such as USD`,
} as const;

/** The customer form's refusals, field by field; empty when the values may be saved. */
export function customerValuesProblems(values: { name: string; currency: string }): Partial<Record<"name" | "currency", string>> {
  return {
    ...(values.name.trim() === "" && { name: CUSTOMER_FORM_MESSAGES.name }),
    ...(!isCurrencyCode(values.currency) && { currency: CUSTOMER_FORM_MESSAGES.currency }),
  };
}

export const SESSION_END_MESSAGE = "Session end must be after start";

/** Field rules first, then the end-after-start rule (skipped when a field is missing or of the wrong kind). */
export const sessionSchema: z.ZodMiniType<Session> = z
  .strictObject({
    id,
    ownerUserId: id,
    customerId: id,
    startedAt: dateTime,
    endedAt: z.nullable(dateTime),
    description: z.string(),
    source: z.enum(["timer", "manual"]),
    hourlyRateSnapshot: amount,
    currencySnapshot: currency,
    clientCreatedId: id,
    createdAt: dateTime,
    updatedAt: dateTime,
    deletedAt: z.nullable(dateTime),
  })
  .check(
    z.superRefine((session, ctx) => {
      if (session.endedAt === null) return;
      // Compared as instants: an offset can make the later instant sort earlier as text.
      const start = Date.parse(session.startedAt);
      const end = Date.parse(session.endedAt);
      if (end <= start) ctx.addIssue({ code: "custom", path: ["endedAt"], message: SESSION_END_MESSAGE, input: session });
    }),
  );

const runningTimerStateSchema = z.strictObject({
  kind: z.literal("running"),
  customerId: id,
  startedAt: dateTime,
  description: z.string(),
  hourlyRateSnapshot: amount,
  currencySnapshot: currency,
  clientCreatedId: id,
});

/** The kind is checked first; the other fields only against the list of that kind. */
export const timerStateSchema: z.ZodMiniType<TimerState> = z.discriminatedUnion("kind", [
  z.strictObject({ kind: z.literal("idle") }),
  runningTimerStateSchema,
  z.strictObject({
    kind: z.literal("paused"),
    customerId: id,
    startedAt: dateTime,
    pausedAt: dateTime,
    elapsedMs: amount,
    description: z.string(),
    hourlyRateSnapshot: amount,
    currencySnapshot: currency,
    clientCreatedId: id,
  }),
]);

export const activeTimerStateSchema: z.ZodMiniType<ActiveTimerState> = z.strictObject({
  ownerUserId: id,
  state: timerStateSchema,
  updatedAt: dateTime,
});

export const awayDecisionSchema: z.ZodMiniType<AwayDecision> = z.strictObject({
  stateUpdatedAt: dateTime,
  awaySince: dateTime,
  signal: z.enum(["sleep", "screen-lock", "input-idle", "heartbeat-gap", "visibility-gap"]),
  timer: runningTimerStateSchema,
});
