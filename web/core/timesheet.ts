import { money } from "./format";
import type { Session, TimerState } from "./records";
import { amountCents } from "./reports/rounding";
import { elapsedAt } from "./timer/timerTransitions";
import { instantOf } from "./validation";

/** What a day or a week adds up to: worked time, and money kept apart per currency. */
export interface Totals {
  ms: number;
  /** Cents per currency code, largest first (ties by code); never added across currencies. */
  money: { currency: string; cents: number }[];
}

/**
 * The history as a timesheet, newest first: each week's heading with its total, then each local
 * day's heading with its total, then that day's sessions.
 */
export type TimesheetItem =
  | { kind: "week"; key: string; startMs: number; totals: Totals }
  | { kind: "day"; key: string; startMs: number; totals: Totals }
  | { kind: "session"; key: string; session: Session };

/** Whether the timesheet counts up to now: a timer on, or a session without an end. */
export function countsUpToNow(sessions: readonly Session[], timer: TimerState): boolean {
  return timer.kind !== "idle" || sessions.some((session) => session.endedAt === null);
}

/** Local midnight of the day that holds the instant. */
export function localDayStart(ms: number): number {
  const date = new Date(ms);
  date.setHours(0, 0, 0, 0);
  return date.getTime();
}

/** Local midnight of the Monday that begins the instant's week. */
export function localWeekStart(ms: number): number {
  const date = new Date(localDayStart(ms));
  date.setDate(date.getDate() - ((date.getDay() + 6) % 7));
  return date.getTime();
}

class Sums {
  ms = 0;
  private cents = new Map<string, number>();

  add(ms: number, hourlyRate: number, currency: string) {
    this.ms += ms;
    this.addCents(currency, amountCents(ms, hourlyRate));
  }

  /** A day adds into its week as it shows, so a week is the sum of its days to the cent. */
  addDay(day: Sums) {
    this.ms += day.ms;
    for (const [currency, cents] of day.cents) this.addCents(currency, cents);
  }

  private addCents(currency: string, cents: number) {
    this.cents.set(currency, (this.cents.get(currency) ?? 0) + cents);
  }

  totals(): Totals {
    const money = [...this.cents].map(([currency, cents]) => ({ currency, cents }));
    money.sort((a, b) => b.cents - a.cents || (a.currency < b.currency ? -1 : a.currency > b.currency ? 1 : 0));
    return { ms: this.ms, money };
  }
}

export interface TimesheetOptions {
  nowMs: number;
  /** The timer: while it runs or is paused, its worked time counts in today's total. */
  timer?: TimerState;
  /** Only this customer's sessions (and timer), when set. */
  customerId?: string | null;
}

/**
 * Groups sessions (not deleted) by the local day each started on; a session without an end counts
 * up to now. A running or paused timer counts in today's day and week, which show even without a
 * session yet. Sessions are ordered newest start first by their instants, not their texts.
 */
export function buildTimesheet(sessions: readonly Session[], { nowMs, timer, customerId = null }: TimesheetOptions): TimesheetItem[] {
  const listed = sessions
    .filter((session) => customerId === null || session.customerId === customerId)
    .map((session) => ({ session, startMs: instantOf(session.startedAt) }))
    .sort((a, b) => b.startMs - a.startMs);

  const days = new Map<number, { sums: Sums; sessions: Session[] }>();
  const dayOf = (startMs: number) => {
    let day = days.get(startMs);
    if (!day) days.set(startMs, (day = { sums: new Sums(), sessions: [] }));
    return day;
  };
  const timerCounts = timer !== undefined && timer.kind !== "idle" && (customerId === null || timer.customerId === customerId);
  // Created first, so today leads the list even before its first session ends.
  if (timerCounts) dayOf(localDayStart(nowMs)).sums.add(elapsedAt(timer, nowMs), timer.hourlyRateSnapshot, timer.currencySnapshot);
  for (const { session, startMs } of listed) {
    const endMs = session.endedAt === null ? nowMs : instantOf(session.endedAt);
    const day = dayOf(localDayStart(startMs));
    day.sessions.push(session);
    day.sums.add(Math.max(0, endMs - startMs), session.hourlyRateSnapshot, session.currencySnapshot);
  }

  const dayStarts = [...days.keys()].sort((a, b) => b - a);
  const weeks = new Map<number, Sums>();
  for (const dayStart of dayStarts) {
    const week = localWeekStart(dayStart);
    let sums = weeks.get(week);
    if (!sums) weeks.set(week, (sums = new Sums()));
    sums.addDay(days.get(dayStart)!.sums);
  }

  const items: TimesheetItem[] = [];
  let currentWeek: number | null = null;
  for (const dayStart of dayStarts) {
    const week = localWeekStart(dayStart);
    if (week !== currentWeek) {
      currentWeek = week;
      items.push({ kind: "week", key: `week:${week}`, startMs: week, totals: weeks.get(week)!.totals() });
    }
    const day = days.get(dayStart)!;
    items.push({ kind: "day", key: `day:${dayStart}`, startMs: dayStart, totals: day.sums.totals() });
    for (const session of day.sessions) items.push({ kind: "session", key: session.id, session });
  }
  return items;
}

/**
 * Where a jump to a date lands: the heading of that local day, or of the nearest earlier day that
 * has entries, or the last day when every entry is later. -1 when there is no day or no date.
 */
export function jumpIndex(items: readonly TimesheetItem[], dateValue: string): number {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dateValue);
  if (!match) return -1;
  const date = new Date(0);
  date.setFullYear(+match[1], +match[2] - 1, +match[3]);
  date.setHours(0, 0, 0, 0);
  const target = date.getTime();
  let last = -1;
  for (let index = 0; index < items.length; index++) {
    const item = items[index];
    if (item.kind !== "day") continue;
    if (item.startMs <= target) return index;
    last = index;
  }
  return last;
}

/** Hours with two decimals, then each currency's amount: "1.50 h · 120.00 USD · 40.00 EUR". */
export function formatTotals({ ms, money: amounts }: Totals): string {
  return [`${(ms / 3_600_000).toFixed(2)} h`, ...amounts.map(({ currency, cents }) => `${money(cents / 100)} ${currency}`)].join(" · ");
}
