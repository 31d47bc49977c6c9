// Dashboard measurements inside Chromium: the first render and the poll's reload over 5,000 stored
// sessions (longest main-thread task), and reports and CSV over 100,000 sessions in memory.
import { createRoot } from "react-dom/client";
import { SYNC_COMPLETE_EVENT } from "../../../web/core/events";
import { hoursBetween } from "../../../web/core/format";
import type { Customer, Session } from "../../../web/core/records";
import { buildCsv } from "../../../web/core/reports/csvExport";
import { buildCurrencyTotals, buildReportRows, summarizeReport } from "../../../web/core/reports/reportRows";
import { appDb } from "../../../web/core/store";
import { Dashboard } from "../../../web/screens/dashboard/Dashboard";
import "../../../web/styles.css";

const OWNER = "u1";
const CUSTOMERS = 50;
const BASE_MS = Date.parse("2024-01-01T00:00:00.000Z");
const EVERYTHING = { start: "0000-01-01T00:00:00.000Z", end: "9999-12-31T00:00:00.000Z" };

function customer(index: number): Customer {
  return {
    id: `customer-${index}`,
    ownerUserId: OWNER,
    name: `Client ${(index * 7919) % 1000}`,
    hourlyRate: 80 + index,
    currency: index % 3 === 0 ? "USD" : "EUR",
    isActive: true,
    isPinned: index % 10 === 0,
    deletedAt: null,
    createdAt: "2024-01-01T00:00:00.000Z",
    updatedAt: "2024-01-01T00:00:00.000Z",
  };
}

// Half-hour sessions spread over two years in a shuffled order; every 20th carries commas and quotes for the CSV.
function session(index: number): Session {
  const startMs = BASE_MS + ((index * 7_368_787) % 17_520) * 3_600_000;
  const customerIndex = index % CUSTOMERS;
  return {
    id: `session-${index}`,
    ownerUserId: OWNER,
    customerId: `customer-${customerIndex}`,
    startedAt: new Date(startMs).toISOString(),
    endedAt: new Date(startMs + 1_800_000 + (index % 7) * 60_000).toISOString(),
    description: index % 20 === 0 ? `=Review, "item" ${index}` : `Work item ${index}`,
    source: "timer",
    hourlyRateSnapshot: 80 + customerIndex,
    currencySnapshot: customerIndex % 3 === 0 ? "USD" : "EUR",
    clientCreatedId: `session-${index}`,
    createdAt: new Date(startMs).toISOString(),
    updatedAt: new Date(startMs).toISOString(),
    deletedAt: null,
  };
}

const customers = Array.from({ length: CUSTOMERS }, (_, index) => customer(index));
const names = new Map(customers.map((made) => [made.id, made.name]));

async function timed(runs: number, work: () => unknown): Promise<number[]> {
  const times: number[] = [];
  for (let run = 0; run < runs; run++) {
    const started = performance.now();
    await work();
    times.push(performance.now() - started);
    // A turn of the event loop between runs, as between two clicks.
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return times;
}

/** Records the main thread's long tasks (over 50 ms) until stopped; answers the longest, or 0. */
function watchLongTasks(): () => number {
  const durations: number[] = [0];
  const observer = new PerformanceObserver((list) => durations.push(...list.getEntries().map((entry) => entry.duration)));
  observer.observe({ type: "longtask" });
  return () => {
    durations.push(...observer.takeRecords().map((entry) => entry.duration));
    observer.disconnect();
    return Math.max(...durations);
  };
}

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

async function until(condition: () => boolean) {
  while (!condition()) await nextFrame();
}

const historyRows = () => document.querySelectorAll('[aria-label="Sessions"] [role="row"]');
const sessionRows = () => document.querySelectorAll('[aria-label="Sessions"] [data-kind="session"]');

/** The times of `frames` animation frames in a row, calling `each` in every one. */
function frameTimes(frames: number, each: () => void = () => {}): Promise<number[]> {
  const times: number[] = [];
  return new Promise((done) => {
    const step = (time: number) => {
      times.push(time);
      each();
      if (times.length > frames) done(times);
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

const intervals = (times: number[]) => times.slice(1).map((time, index) => time - times[index]);
let revision = 0;

const bench = {
  async seed(count: number) {
    const db = await appDb.open();
    const transaction = db.transaction(["customers", "sessions"], "readwrite");
    for (const made of customers) void transaction.objectStore("customers").put(made);
    for (let index = 0; index < count; index++) void transaction.objectStore("sessions").put(session(index));
    await transaction.done;
  },

  /** From mounting to the first history rows on screen, the local records read included. */
  async firstRender() {
    const stop = watchLongTasks();
    const started = performance.now();
    createRoot(document.getElementById("root")!).render(
      // As in the frame on a wide window: the content area has the window's height. (Tailwind does not scan this folder.)
      <main style={{ height: "100vh", padding: "0.75rem", boxSizing: "border-box" }}>
        <Dashboard ownerUserId={OWNER} />
      </main>,
    );
    await until(() => historyRows().length > 1);
    const elapsed = performance.now() - started;
    await nextFrame();
    return { elapsed, longestTask: stop() };
  },

  /**
   * The three-second poll's reload: with nothing changed, and with the newest session changed
   * elsewhere (so the lists are replaced and the panels render again).
   */
  async pollReload(changed: boolean) {
    const db = await appDb.open();
    const newest = (await db.getAllFromIndex("sessions", "ownerUserId", OWNER)).sort((a, b) => (a.startedAt < b.startedAt ? 1 : -1))[0];
    const description = `Changed ${++revision}`;
    if (changed) await db.put("sessions", { ...newest, description, updatedAt: new Date().toISOString() });
    const stop = watchLongTasks();
    const started = performance.now();
    window.dispatchEvent(new Event(SYNC_COMPLETE_EVENT));
    if (changed) await until(() => sessionRows()[0]?.textContent?.includes(description) ?? false);
    else await new Promise((resolve) => setTimeout(resolve, 300));
    const elapsed = performance.now() - started;
    await nextFrame();
    return { elapsed, longestTask: stop() };
  },

  /**
   * Scrolls the history from the newest session down, a few rows each frame, and answers the
   * intervals between frames; with `still`, the frames of the same page without scrolling (the reference).
   */
  async scrollHistory(frames: number, still: boolean) {
    const list = document.querySelector<HTMLElement>('[role="table"][aria-label="Sessions"]')!;
    list.scrollTop = 0;
    await nextFrame();
    const stop = watchLongTasks();
    const times = await frameTimes(frames, still ? undefined : () => (list.scrollTop += 150));
    return { intervals: intervals(times), longestTask: stop(), scrolledPx: list.scrollTop };
  },

  /** A bare pass over the sessions' instants: the reference the report and CSV figures are set against. */
  reference: (runs: number, count: number) => {
    const sessions = Array.from({ length: count }, (_, index) => session(index));
    return timed(runs, () => sessions.reduce((sum, made) => sum + hoursBetween(made.startedAt, made.endedAt!), 0));
  },

  reports(runs: number, count: number) {
    const sessions = Array.from({ length: count }, (_, index) => session(index));
    return timed(runs, () => {
      const rows = buildReportRows(sessions, names, EVERYTHING);
      return summarizeReport(rows, buildCurrencyTotals(rows));
    });
  },

  csv(runs: number, count: number) {
    const sessions = Array.from({ length: count }, (_, index) => session(index));
    return timed(runs, () => buildCsv(sessions, names, EVERYTHING));
  },
};

declare global {
  interface Window {
    dashboardBench: typeof bench;
  }
}
window.dashboardBench = bench;
