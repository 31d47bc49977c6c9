import { describe, expect, it } from "vitest";
import { DEFAULT_TIMER_PREFERENCES, type Customer, type TimerPreferences, type TimerState } from "../records";
import { testCustomer, testRunningTimer } from "../testRecords";
import { buildTrayCustomers, buildTrayState, signedOutTrayState } from "./trayState";

// Names sort in this order: Customer 01 .. Customer 10.
const tenCustomers = Array.from({ length: 10 }, (_, index) => {
  const number = String(index + 1).padStart(2, "0");
  return testCustomer({ id: `c${number}`, name: `Customer ${number}` });
});
const ids = (list: { id: string }[]) => list.map((customer) => customer.id);
const firstEight = ids(tenCustomers.slice(0, 8));

const timerOn = (customerId: string) => testRunningTimer({ customerId });

describe("the tray customer list", () => {
  const archived = (customer: Customer) => ({ ...customer, isActive: false, deletedAt: "2025-03-02T00:00:00.000Z" });

  it.each([
    ["no timer", tenCustomers, null, firstEight],
    ["the timed customer among the first eight", tenCustomers, "c03", firstEight],
    ["the tenth customer timed", tenCustomers, "c10", [...firstEight.slice(0, 7), "c10"]],
    ["an archived customer timed", tenCustomers.map((c) => (c.id === "c10" ? archived(c) : c)), "c10", firstEight],
    ["an unknown customer timed", tenCustomers, "gone", firstEight],
    ["archived and deleted customers skipped", [archived(tenCustomers[0]), { ...tenCustomers[1], isActive: false }, ...tenCustomers.slice(2)], null, ids(tenCustomers.slice(2))],
  ])("%s", (_, customers, timed, expected) => {
    expect(ids(buildTrayCustomers(customers, timed))).toEqual(expected);
  });

  it("puts pinned customers first and carries only id, name and pin", () => {
    const pinned = testCustomer({ id: "p", name: "Zulu", isPinned: true });
    const list = buildTrayCustomers([...tenCustomers.slice(0, 2), pinned], null);
    expect(list).toEqual([
      { id: "p", name: "Zulu", isPinned: true },
      { id: "c01", name: "Customer 01", isPinned: false },
      { id: "c02", name: "Customer 02", isPinned: false },
    ]);
  });
});

describe("the tray state", () => {
  const inputs = { customers: tenCustomers.slice(0, 2), preferences: DEFAULT_TIMER_PREFERENCES, notificationPermission: "granted" as const };
  const reminder = { enabled: true, systemNotifications: false, notificationPermission: "granted", afterMinutes: 10, repeatMinutes: 30 };

  it.each<[string, TimerState, object]>([
    ["idle", { kind: "idle" }, { timerKind: "idle", activeCustomerId: null, startedAtMs: null, accumulatedMs: 0 }],
    ["running", timerOn("c02"), { timerKind: "running", activeCustomerId: "c02", startedAtMs: Date.parse("2025-03-01T09:00:00.000Z"), accumulatedMs: 0 }],
    [
      "paused",
      { ...timerOn("c01"), kind: "paused", pausedAt: "2025-03-01T09:01:30.000Z", elapsedMs: 90_000 },
      { timerKind: "paused", activeCustomerId: "c01", startedAtMs: Date.parse("2025-03-01T09:00:00.000Z"), accumulatedMs: 90_000 },
    ],
    ["running with a start that does not parse", { ...timerOn("c01"), startedAt: "yesterday" }, { timerKind: "running", startedAtMs: 0 }],
  ])("%s", (_, timerState, expected) => {
    const state = buildTrayState({ ...inputs, timerState });
    expect(state).toMatchObject({ ...expected, reminder });
    expect(ids(state.customers)).toEqual(["c01", "c02"]);
  });

  it("keeps the active customer named when it is archived", () => {
    const customers = [testCustomer({ id: "x", isActive: false, deletedAt: "2025-03-02T00:00:00.000Z" }), ...tenCustomers];
    const state = buildTrayState({ ...inputs, customers, timerState: timerOn("x") });
    expect(state.activeCustomerId).toBe("x");
    expect(ids(state.customers)).toEqual(firstEight);
  });

  it("after sign-out holds no timer, no customers and no reminder", () => {
    expect(signedOutTrayState(DEFAULT_TIMER_PREFERENCES, "granted")).toEqual({
      timerKind: "idle",
      customers: [],
      activeCustomerId: null,
      startedAtMs: null,
      accumulatedMs: 0,
      idleThresholdMinutes: 10,
      inputIdle: false,
      awayPending: false,
      reminder: { ...reminder, enabled: false },
    });
  });

  it("tells the tray when an away decision is pending", () => {
    expect(buildTrayState({ ...inputs, timerState: { kind: "idle" } }).awayPending).toBe(false);
    expect(buildTrayState({ ...inputs, timerState: { kind: "idle" }, awayPending: true }).awayPending).toBe(true);
  });

  it.each<[string, Partial<TimerPreferences>, boolean]>([
    ["auto-stop and the input switch on", {}, true],
    ["the input switch off", { idleSignals: { ...DEFAULT_TIMER_PREFERENCES.idleSignals, inputIdle: false } }, false],
    ["auto-stop off", { autoStopOnIdle: false }, false],
  ])("asks the shell to watch input with %s, with the idle threshold", (_, changed, inputIdle) => {
    const preferences = { ...DEFAULT_TIMER_PREFERENCES, idleThresholdMinutes: 7, ...changed };
    expect(buildTrayState({ ...inputs, preferences, timerState: timerOn("c01") })).toMatchObject({ idleThresholdMinutes: 7, inputIdle });
  });
});
