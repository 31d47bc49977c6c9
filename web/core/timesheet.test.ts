// Local days in a zone far east of UTC: Tokyo, nine hours ahead. Set before any date is made.
process.env.TZ = "Asia/Tokyo";

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { testSession } from "./testRecords";
import type { Session, TimerState } from "./records";
import { countsUpToNow, groupTimesheet, jumpIndex, liveTotals, localDayStart, neighbourSession, timerCounts, type TimesheetItem, type Totals } from "./timesheet";

const localDate = (ms: number) => {
  const date = new Date(ms);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
};
const totals = ({ ms, money }: Totals) =>
  [`${ms / 60_000}min`, ...money.map(({ currency, cents }) => `${(cents / 100).toFixed(2)} ${currency}`)].join(" ");

/** Each item on one line: "week 2025-03-03 90min 120.00 EUR", "day …", or the session's id. */
const outline = (items: TimesheetItem[]) =>
  items.map((item) => (item.kind === "session" ? item.session.id : `${item.kind} ${localDate(item.startMs)} ${totals(item.totals)}`));

/** The timesheet as the history shows it at `nowMs`: the grouping, with the live totals laid over its headings. */
function shownAt(sessions: Session[], nowMs: number, timer: TimerState = { kind: "idle" }, customerId: string | null = null): TimesheetItem[] {
  const sheet = groupTimesheet(sessions, { timerDay: timerCounts(timer, customerId) ? localDayStart(nowMs) : null, customerId });
  const live = liveTotals(sheet, timer, nowMs);
  return sheet.items.map((item, index) => (item.kind === "session" ? item : { ...item, totals: live.get(index) ?? item.totals }));
}

const session = (id: string, startedAt: string, endedAt: string | null, fields: Partial<Session> = {}) =>
  testSession({ id, startedAt, endedAt, ...fields });

const NOW = Date.parse("2025-03-05T03:00:00.000Z"); // Wednesday 5 March, 12:00 in Tokyo

describe("the timesheet groups by local day and week", () => {
  it.each<[string, Session[], TimerState | undefined, string | null, string[]]>([
    [
      "a session just after local midnight starts a new day and, on a Monday, a new week; one just before stays in the old",
      [
        session("monday-0030", "2025-03-02T15:30:00.000Z", "2025-03-02T16:00:00.000Z"), // Mon 3 Mar 00:30-01:00
        session("sunday-2330", "2025-03-02T14:30:00.000Z", "2025-03-02T14:45:00.000Z"), // Sun 2 Mar 23:30-23:45
      ],
      undefined,
      null,
      ["week 2025-03-03 30min 40.00 EUR", "day 2025-03-03 30min 40.00 EUR", "monday-0030", "week 2025-02-24 15min 20.00 EUR", "day 2025-03-02 15min 20.00 EUR", "sunday-2330"],
    ],
    [
      "money is summed per currency, largest first, never across currencies; the week adds its days",
      [
        session("usd", "2025-03-04T01:00:00.000Z", "2025-03-04T02:00:00.000Z", { hourlyRateSnapshot: 120, currencySnapshot: "USD" }),
        session("eur", "2025-03-04T00:00:00.000Z", "2025-03-04T00:30:00.000Z", { hourlyRateSnapshot: 80, currencySnapshot: "EUR" }),
        session("usd-monday", "2025-03-03T01:00:00.000Z", "2025-03-03T01:15:00.000Z", { hourlyRateSnapshot: 120, currencySnapshot: "USD" }),
      ],
      undefined,
      null,
      [
        "week 2025-03-03 105min 150.00 USD 40.00 EUR",
        "day 2025-03-04 90min 120.00 USD 40.00 EUR",
        "usd",
        "eur",
        "day 2025-03-03 15min 30.00 USD",
        "usd-monday",
      ],
    ],
    [
      "sessions are ordered by their instants, whatever offset their text carries",
      [
        session("later-text", "2025-03-03T23:30:00.000Z", "2025-03-03T23:45:00.000Z"), // 08:30 on 4 Mar
        session("later-instant", "2025-03-03T20:00:00-05:00", "2025-03-03T20:15:00-05:00"), // 10:00 on 4 Mar
      ],
      undefined,
      null,
      ["week 2025-03-03 30min 40.00 EUR", "day 2025-03-04 30min 40.00 EUR", "later-instant", "later-text"],
    ],
    [
      "a running timer counts in today, which leads the list before any session of today has ended",
      [session("yesterday", "2025-03-04T00:00:00.000Z", "2025-03-04T01:00:00.000Z")],
      { kind: "running", customerId: "c1", startedAt: "2025-03-05T02:00:00.000Z", description: "", hourlyRateSnapshot: 60, currencySnapshot: "USD", clientCreatedId: "t" },
      null,
      ["week 2025-03-03 120min 80.00 EUR 60.00 USD", "day 2025-03-05 60min 60.00 USD", "day 2025-03-04 60min 80.00 EUR", "yesterday"],
    ],
    [
      "a paused timer counts its worked time, not the time since it was paused",
      [session("today", "2025-03-05T00:00:00.000Z", "2025-03-05T00:30:00.000Z")],
      { kind: "paused", customerId: "c1", startedAt: "2025-03-05T01:00:00.000Z", pausedAt: "2025-03-05T01:20:00.000Z", elapsedMs: 1_200_000, description: "", hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: "t" },
      null,
      ["week 2025-03-03 50min 66.67 EUR", "day 2025-03-05 50min 66.67 EUR", "today"],
    ],
    [
      "a session without an end counts up to now",
      [session("open", "2025-03-05T02:15:00.000Z", null)],
      undefined,
      null,
      ["week 2025-03-03 45min 60.00 EUR", "day 2025-03-05 45min 60.00 EUR", "open"],
    ],
    [
      "a customer filter keeps that customer's sessions and timer only, and its totals",
      [
        session("acme", "2025-03-05T00:00:00.000Z", "2025-03-05T01:00:00.000Z", { customerId: "acme" }),
        session("globex", "2025-03-05T01:00:00.000Z", "2025-03-05T02:00:00.000Z", { customerId: "globex" }),
      ],
      { kind: "running", customerId: "globex", startedAt: "2025-03-05T02:30:00.000Z", description: "", hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: "t" },
      "acme",
      ["week 2025-03-03 60min 80.00 EUR", "day 2025-03-05 60min 80.00 EUR", "acme"],
    ],
  ])("%s", (_, sessions, timer, customerId, expected) => {
    expect(outline(shownAt(sessions, NOW, timer, customerId))).toEqual(expected);
  });

  it("lists nothing without sessions or an active timer", () => {
    expect(shownAt([], NOW)).toEqual([]);
  });
});

describe("far west of UTC the days are local too", () => {
  // Pago Pago, eleven hours behind UTC: late evening there is already the next day in UTC.
  beforeAll(() => {
    process.env.TZ = "Pacific/Pago_Pago";
  });
  afterAll(() => {
    process.env.TZ = "Asia/Tokyo";
  });

  it("groups either side of local midnight, counts the timer in the local today and jumps to the local day", () => {
    expect(new Date(NOW).getTimezoneOffset()).toBe(660);
    const nowWest = Date.parse("2025-03-05T10:00:00.000Z"); // Tuesday 4 March, 23:00 in Pago Pago
    const sessions = [
      session("monday-0030", "2025-03-03T11:30:00.000Z", "2025-03-03T12:00:00.000Z"), // Mon 3 Mar 00:30-01:00
      session("sunday-2330", "2025-03-03T10:30:00.000Z", "2025-03-03T10:45:00.000Z"), // Sun 2 Mar 23:30-23:45
    ];
    const timer: TimerState = { kind: "running", customerId: "c1", startedAt: "2025-03-05T09:30:00.000Z", description: "", hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: "t" };
    expect(outline(shownAt(sessions, nowWest, timer))).toEqual([
      "week 2025-03-03 60min 80.00 EUR",
      "day 2025-03-04 30min 40.00 EUR",
      "day 2025-03-03 30min 40.00 EUR",
      "monday-0030",
      "week 2025-02-24 15min 20.00 EUR",
      "day 2025-03-02 15min 20.00 EUR",
      "sunday-2330",
    ]);
    const { items } = groupTimesheet(sessions, { timerDay: null });
    expect(outline([items[jumpIndex(items, "2025-03-03")]])).toEqual(["day 2025-03-03 30min 40.00 EUR"]);
  });
});

describe("what counts up to now moves without a regrouping", () => {
  // 36 EUR an hour earns exactly a cent a second.
  const timer: TimerState = { kind: "running", customerId: "c1", startedAt: "2025-03-05T02:30:00.000Z", description: "", hourlyRateSnapshot: 36, currencySnapshot: "EUR", clientCreatedId: "t" };
  const sessions = [
    session("open", "2025-03-04T02:00:00.000Z", null, { hourlyRateSnapshot: 36, currencySnapshot: "USD" }), // Tue 4 Mar 11:00
    session("done", "2025-03-04T00:00:00.000Z", "2025-03-04T01:00:00.000Z", { hourlyRateSnapshot: 36 }),
    session("last week", "2025-02-27T00:00:00.000Z", "2025-02-27T01:00:00.000Z", { hourlyRateSnapshot: 36 }),
  ];
  const sheet = groupTimesheet(sessions, { timerDay: localDayStart(NOW), customerId: null });

  /** The headings that count up to now, in list order, in seconds and money. */
  const moving = (nowMs: number) => {
    const live = liveTotals(sheet, timer, nowMs);
    return [...live.keys()]
      .sort((x, y) => x - y)
      .map((index) => {
        const { kind, startMs } = sheet.items[index] as Extract<TimesheetItem, { kind: "day" | "week" }>;
        const { ms, money } = live.get(index)!;
        return [`${kind} ${localDate(startMs)} ${ms / 1000}s`, ...money.map(({ currency, cents }) => `${(cents / 100).toFixed(2)} ${currency}`)].join(" ");
      });
  };

  it.each([
    [0, ["week 2025-03-03 95400s 900.00 USD 54.00 EUR", "day 2025-03-05 1800s 18.00 EUR", "day 2025-03-04 93600s 900.00 USD 36.00 EUR"]],
    [1_000, ["week 2025-03-03 95402s 900.01 USD 54.01 EUR", "day 2025-03-05 1801s 18.01 EUR", "day 2025-03-04 93601s 900.01 USD 36.00 EUR"]],
    [2_000, ["week 2025-03-03 95404s 900.02 USD 54.02 EUR", "day 2025-03-05 1802s 18.02 EUR", "day 2025-03-04 93602s 900.02 USD 36.00 EUR"]],
  ])("%i ms on, the timer's day, the open session's day and their week have moved to the cent", (later, expected) => {
    expect(moving(NOW + later)).toEqual(expected);
  });

  it.each<[string, boolean, Session[], TimerState]>([
    ["a running timer", true, sessions.slice(1), timer],
    ["a paused timer", false, sessions.slice(1), { ...timer, kind: "paused", pausedAt: "2025-03-05T02:40:00.000Z", elapsedMs: 600_000 }],
    ["a session without an end", true, sessions, { kind: "idle" }],
    ["finished sessions only", false, sessions.slice(1), { kind: "idle" }],
  ])("needs the clock of a second with %s: %s", (_case, expected, listed, state) => {
    expect(countsUpToNow(listed, state)).toBe(expected);
  });

  it("leaves every other heading as grouped, and a paused timer's day where it stands", () => {
    expect(outline([sheet.items[sheet.items.length - 2]])).toEqual(["day 2025-02-27 60min 36.00 EUR"]);
    expect(liveTotals(sheet, timer, NOW).has(sheet.items.length - 2)).toBe(false);
    const paused: TimerState = { ...timer, kind: "paused", pausedAt: "2025-03-05T02:40:00.000Z", elapsedMs: 600_000 };
    const grouped = groupTimesheet(sessions.slice(1), { timerDay: localDayStart(NOW), customerId: null });
    expect(liveTotals(grouped, paused, NOW + 3_600_000)).toEqual(liveTotals(grouped, paused, NOW));
  });
});

describe("a date jump lands on a day heading", () => {
  const { items } = groupTimesheet(
    [
      session("5 Mar", "2025-03-05T00:00:00.000Z", "2025-03-05T00:30:00.000Z"),
      session("3 Mar", "2025-03-03T00:00:00.000Z", "2025-03-03T00:30:00.000Z"),
      session("20 Feb", "2025-02-20T00:00:00.000Z", "2025-02-20T00:30:00.000Z"),
    ],
    { timerDay: null },
  );
  const landing = (dateValue: string) => {
    const index = jumpIndex(items, dateValue);
    return index < 0 ? "none" : outline([items[index]])[0].split(" ").slice(0, 2).join(" ");
  };

  it.each([
    ["the day itself", "2025-03-03", "day 2025-03-03"],
    ["a day without entries goes to the nearest earlier day", "2025-03-04", "day 2025-03-03"],
    ["a day across a week's edge", "2025-03-01", "day 2025-02-20"],
    ["a day after every entry goes to the newest", "2025-06-01", "day 2025-03-05"],
    ["a day before every entry goes to the oldest", "2024-01-01", "day 2025-02-20"],
    ["no date", "", "none"],
  ])("%s", (_, dateValue, expected) => {
    expect(landing(dateValue)).toBe(expected);
  });
});

describe("the row that takes a removed one's place", () => {
  // Wed 5 Mar: two sessions; Tue 4 Mar: one; the week before: one.
  const { items } = groupTimesheet(
    [
      session("wed-late", "2025-03-05T02:00:00.000Z", "2025-03-05T02:30:00.000Z"),
      session("wed-early", "2025-03-05T00:00:00.000Z", "2025-03-05T00:30:00.000Z"),
      session("tue", "2025-03-04T00:00:00.000Z", "2025-03-04T00:30:00.000Z"),
      session("last-week", "2025-02-25T00:00:00.000Z", "2025-02-25T00:30:00.000Z"),
    ],
    { timerDay: null },
  );

  it.each([
    ["the first of a day: the next in that day", "wed-late", "wed-early"],
    ["the last of a day: the first of the next day, past its heading", "wed-early", "tue"],
    ["the last of a week: the first of the week before, past both headings", "tue", "last-week"],
    ["the last of the list: the one above it", "last-week", "tue"],
    ["one not listed: none", "gone", null],
  ])("%s", (_case, removed, neighbour) => {
    expect(neighbourSession(items, removed)?.id ?? null).toBe(neighbour);
  });

  it("is none for the only session", () => {
    const alone = groupTimesheet([session("only", "2025-03-05T00:00:00.000Z", "2025-03-05T00:30:00.000Z")], { timerDay: null });
    expect(neighbourSession(alone.items, "only")).toBeNull();
  });
});
