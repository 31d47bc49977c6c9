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

/**
 * Whether the timesheet's totals move with the clock: a running timer, or a session without an
 * end. A paused timer counts in today's total too, but its worked time stands still.
 */
export function countsUpToNow(sessions: readonly Session[], timer: TimerState): boolean {
  return timer.kind === "running" || sessions.some((session) => session.endedAt === null);
}

/** Whether the timer's worked time counts in the timesheet shown for that customer filter. */
export function timerCounts(timer: TimerState, customerId: string | null): boolean {
  return timer.kind !== "idle" && (customerId === null || timer.customerId === customerId);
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

  static of({ ms, money }: Totals): Sums {
    const sums = new Sums();
    sums.ms = ms;
    for (const { currency, cents } of money) sums.addCents(currency, cents);
    return sums;
  }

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

type HeadingItem = Extract<TimesheetItem, { kind: "week" | "day" }>;

/** The indexes of a day's heading and of its week's heading among the items. */
interface Headings {
  day: number;
  week: number;
}

/**
 * The history grouped, with the totals of finished work only; what counts up to now is added
 * apart (`liveTotals`), so a running timer costs a few headings each second, not a regrouping.
 */
export interface Timesheet {
  items: TimesheetItem[];
  /** Sessions without an end, each with the headings it counts in. */
  open: { startMs: number; hourlyRate: number; currency: string; headings: Headings }[];
  /** Today's headings, where the timer counts; null when the grouping had no timer to count. */
  today: Headings | null;
}

export interface TimesheetGrouping {
  /** Local midnight of today when the timer counts (`timerCounts`): today then shows even without a session yet. */
  timerDay: number | null;
  /** Only this customer's sessions, when set. */
  customerId?: string | null;
}

/**
 * Groups sessions (not deleted) by the local day each started on, newest first by their instants,
 * not their texts: each week's heading with its total, then each day's heading with its total,
 * then that day's sessions. Its result depends on no clock but the local day.
 */
export function groupTimesheet(sessions: readonly Session[], { timerDay, customerId = null }: TimesheetGrouping): Timesheet {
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
  if (timerDay !== null) dayOf(timerDay);
  const openSessions: { startMs: number; hourlyRate: number; currency: string; dayStart: number }[] = [];
  for (const { session, startMs } of listed) {
    const dayStart = localDayStart(startMs);
    const day = dayOf(dayStart);
    day.sessions.push(session);
    if (session.endedAt === null) openSessions.push({ startMs, hourlyRate: session.hourlyRateSnapshot, currency: session.currencySnapshot, dayStart });
    else day.sums.add(Math.max(0, instantOf(session.endedAt) - startMs), session.hourlyRateSnapshot, session.currencySnapshot);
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
  const headings = new Map<number, Headings>();
  let weekIndex = -1;
  let currentWeek: number | null = null;
  for (const dayStart of dayStarts) {
    const week = localWeekStart(dayStart);
    if (week !== currentWeek) {
      currentWeek = week;
      weekIndex = items.length;
      items.push({ kind: "week", key: `week:${week}`, startMs: week, totals: weeks.get(week)!.totals() });
    }
    const day = days.get(dayStart)!;
    headings.set(dayStart, { day: items.length, week: weekIndex });
    items.push({ kind: "day", key: `day:${dayStart}`, startMs: dayStart, totals: day.sums.totals() });
    for (const session of day.sessions) items.push({ kind: "session", key: session.id, session });
  }
  return {
    items,
    open: openSessions.map(({ dayStart, ...open }) => ({ ...open, headings: headings.get(dayStart)! })),
    today: timerDay === null ? null : headings.get(timerDay)!,
  };
}

/**
 * The totals of the headings that count up to now, by item index: today's with the timer's worked
 * time, and each open session's day and week with the time since it started. Every other
 * heading keeps the totals of the grouping.
 */
export function liveTotals({ items, open, today }: Timesheet, timer: TimerState, nowMs: number): Map<number, Totals> {
  const sums = new Map<number, Sums>();
  const add = ({ day, week }: Headings, ms: number, hourlyRate: number, currency: string) => {
    for (const index of [day, week]) {
      let heading = sums.get(index);
      if (!heading) sums.set(index, (heading = Sums.of((items[index] as HeadingItem).totals)));
      heading.add(ms, hourlyRate, currency);
    }
  };
  if (today && timer.kind !== "idle") add(today, elapsedAt(timer, nowMs), timer.hourlyRateSnapshot, timer.currencySnapshot);
  for (const { startMs, hourlyRate, currency, headings } of open) add(headings, Math.max(0, nowMs - startMs), hourlyRate, currency);
  return new Map([...sums].map(([index, heading]) => [index, heading.totals()]));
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

/**
 * The session that takes a removed one's place in the list: the next one below it, or the one
 * above when it was the last; null when it was the only one (or is not listed).
 */
export function neighbourSession(items: readonly TimesheetItem[], sessionId: string): Session | null {
  const index = items.findIndex((item) => item.kind === "session" && item.session.id === sessionId);
  if (index < 0) return null;
  const sessionAt = (at: number) => {
    const item = items[at];
    return item.kind === "session" ? item.session : null;
  };
  for (let at = index + 1; at < items.length; at++) {
    const session = sessionAt(at);
    if (session) return session;
  }
  for (let at = index - 1; at >= 0; at--) {
    const session = sessionAt(at);
    if (session) return session;
  }
  return null;
}

/** Hours with two decimals, then each currency's amount: "1.50 h · 120.00 USD · 40.00 EUR". */
export function formatTotals({ ms, money: amounts }: Totals): string {
  return [`${(ms / 3_600_000).toFixed(2)} h`, ...amounts.map(({ currency, cents }) => `${money(cents / 100)} ${currency}`)].join(" · ");
}
