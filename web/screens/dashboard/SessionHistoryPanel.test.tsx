// @vitest-environment jsdom
// Local days in a zone far east of UTC: Tokyo, nine hours ahead. Set before any date is made.
process.env.TZ = "Asia/Tokyo";

import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { ComponentProps } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TimerState } from "../../core/records";
import { testSession } from "../../core/testRecords";
import { groupTimesheet } from "../../core/timesheet";
import { SessionHistoryPanel } from "./SessionHistoryPanel";

// Counts the groupings of the whole history.
vi.mock("../../core/timesheet", async (importActual) => {
  const actual = await importActual<typeof import("../../core/timesheet")>();
  return { ...actual, groupTimesheet: vi.fn(actual.groupTimesheet) };
});

afterEach(cleanup);
beforeEach(() => {
  vi.mocked(groupTimesheet).mockClear();
});

const NOW = Date.parse("2025-03-05T03:00:00.000Z"); // Wednesday 5 March, 12:00 in Tokyo
// 36 EUR an hour earns exactly a cent a second.
const running: TimerState = {
  kind: "running",
  customerId: "acme",
  startedAt: "2025-03-05T02:30:00.000Z",
  description: "",
  hourlyRateSnapshot: 36,
  currencySnapshot: "EUR",
  clientCreatedId: "t1",
};
const sessions = [
  testSession({ id: "today", customerId: "acme", startedAt: "2025-03-05T01:00:00.000Z", endedAt: "2025-03-05T02:00:00.000Z", hourlyRateSnapshot: 36 }),
  testSession({ id: "yesterday", customerId: "globex", startedAt: "2025-03-04T01:00:00.000Z", endedAt: "2025-03-04T02:00:00.000Z", hourlyRateSnapshot: 36 }),
];

type Props = ComponentProps<typeof SessionHistoryPanel>;
const base: Props = {
  sessions,
  customerNames: new Map([
    ["acme", "Acme"],
    ["globex", "Globex"],
  ]),
  timer: running,
  nowMs: NOW,
  onEdit: () => {},
  onDelete: () => {},
  onContinue: () => {},
  continuable: new Set(),
};

/** The drawn week and day headings' totals, top to bottom. */
const totals = () =>
  within(screen.getByRole("table", { name: "Sessions" }))
    .getAllByRole("rowheader")
    .map((heading) => heading.lastElementChild?.textContent);

describe("the history while a timer runs", () => {
  it("groups once over several ticks, while today's and this week's totals move each second to the cent", () => {
    const { rerender } = render(<SessionHistoryPanel {...base} />);
    expect(totals()).toEqual(["2.50 h · 90.00 EUR", "1.50 h · 54.00 EUR", "1.00 h · 36.00 EUR"]);
    for (const second of [1, 2, 3]) {
      rerender(<SessionHistoryPanel {...base} nowMs={NOW + second * 1000} />);
      expect(totals()).toEqual([`2.50 h · 90.0${second} EUR`, `1.50 h · 54.0${second} EUR`, "1.00 h · 36.00 EUR"]);
    }
    expect(groupTimesheet).toHaveBeenCalledTimes(1);
  });

  it.each<[string, number, Partial<Props>]>([
    ["a description typed into the timer", 0, { timer: { ...running, description: "Planning" } }],
    ["a pause", 0, { timer: { ...running, kind: "paused", pausedAt: "2025-03-05T03:00:00.000Z", elapsedMs: 1_800_000 } }],
    ["a stop", 1, { timer: { kind: "idle" } }],
    ["another list of sessions", 1, { sessions: [...sessions] }],
    ["the local day turning", 1, { nowMs: Date.parse("2025-03-05T15:00:01.000Z") }],
  ])("%s: %i more grouping", (_case, groupings, changed) => {
    const { rerender } = render(<SessionHistoryPanel {...base} />);
    rerender(<SessionHistoryPanel {...base} {...changed} />);
    expect(groupTimesheet).toHaveBeenCalledTimes(1 + groupings);
  });

  it("groups again for a customer filter, with the timer counted only on its own customer", () => {
    render(<SessionHistoryPanel {...base} />);
    fireEvent.change(screen.getByLabelText("Filter by customer"), { target: { value: "globex" } });
    expect(groupTimesheet).toHaveBeenCalledTimes(2);
    expect(totals()).toEqual(["1.00 h · 36.00 EUR", "1.00 h · 36.00 EUR"]);
  });
});
