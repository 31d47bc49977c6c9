// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TRAY_ACTION_EVENT } from "../../core/events";
import { DEFAULT_TIMER_PREFERENCES, type Customer, type Session, type TimerState } from "../../core/records";
import { commit, createLocalStore, getTimerPreferences, getTimerState, listCustomers, listQueuedOperations, listSessions, saveTimerPreferences, saveTimerState } from "../../core/store";
import { testCustomer, testRunningTimer, testSession } from "../../core/testRecords";
import { PageSyncContext, type PageSync } from "../../hooks/pageSync";
import { iconButtonCount, iconButtonsWithoutMatchingTooltip } from "../../ui/testIconButtons";
import { Dashboard, DashboardView } from "./Dashboard";

afterEach(cleanup);

// Counts the renders of the current customer's panel, which stands for the dashboard around the digits.
const renders = vi.hoisted(() => ({ currentCustomer: 0 }));
vi.mock("./CurrentCustomerPanel", async (importActual) => {
  const { CurrentCustomerPanel } = await importActual<typeof import("./CurrentCustomerPanel")>();
  return {
    CurrentCustomerPanel: (props: Parameters<typeof CurrentCustomerPanel>[0]) => {
      renders.currentCustomer++;
      return <CurrentCustomerPanel {...props} />;
    },
  };
});
// Each change goes through IndexedDB and a reload; a busy machine needs more than the default second.
configure({ asyncUtilTimeout: 15_000 });

let owners = 0;

/** A fresh owner with these records stored, and the dashboard shown for it. */
async function showDashboard(customers: Customer[], sessions: Session[] = [], timer: TimerState = { kind: "idle" }) {
  const owner = `owner-${++owners}`;
  await commit({
    customers: customers.map((customer) => ({ ...customer, ownerUserId: owner })),
    sessions: sessions.map((session) => ({ ...session, ownerUserId: owner })),
    timerStates: [{ owner, state: timer, updatedAt: "2025-03-01T09:00:00.000Z" }],
  });
  render(<Dashboard ownerUserId={owner} />);
  await screen.findByRole("heading", { name: "Timer" });
  return owner;
}

const input = (name: string, scope: HTMLElement = document.body) => within(scope).getByLabelText(name) as HTMLInputElement;

function fillSessionForm(scope: HTMLElement, values: { customer?: string; start?: string; end?: string; description?: string }) {
  if (values.customer !== undefined) fireEvent.change(input("Customer", scope), { target: { value: values.customer } });
  if (values.start !== undefined) fireEvent.change(input("Start", scope), { target: { value: values.start } });
  if (values.end !== undefined) fireEvent.change(input("End", scope), { target: { value: values.end } });
  if (values.description !== undefined) fireEvent.change(input("Description", scope), { target: { value: values.description } });
}

const acme = testCustomer({ id: "acme", name: "Acme", hourlyRate: 80, currency: "EUR" });
const globex = testCustomer({ id: "globex", name: "Globex", hourlyRate: 120, currency: "USD" });

describe("manual session", () => {
  it.each([
    ["an end not after the start", acme, "2025-03-01T10:00", "Session end must be after start"],
    ["a currency of two letters", { ...acme, currency: "US" }, "2025-03-01T11:00", "Use an ISO 4217 currency code"],
  ])("with %s is refused with its message, stored nowhere, and keeps what was typed", async (_case, customer, end, message) => {
    const owner = await showDashboard([customer]);
    fireEvent.click(screen.getByRole("button", { name: /Add manual session/ }));
    const region = screen.getByRole("region", { name: "Manual session" });
    fillSessionForm(region, { start: "2025-03-01T10:00", end, description: "Planning" });
    fireEvent.click(within(region).getByRole("button", { name: "Save session" }));
    // Collapsed before the answer comes: the refusal opens the panel again to show its message.
    fireEvent.click(screen.getByRole("button", { name: /Add manual session/ }));
    expect(screen.queryByRole("region", { name: "Manual session" })).toBeNull();

    expect((await screen.findByRole("alert")).textContent).toBe(message);
    const reopened = screen.getByRole("region", { name: "Manual session" });
    expect([input("Start", reopened).value, input("End", reopened).value, input("Description", reopened).value]).toEqual([
      "2025-03-01T10:00",
      end,
      "Planning",
    ]);
    expect(input("Customer", reopened).value).toBe("acme");
    expect(await listSessions(owner)).toEqual([]);
    expect(await listQueuedOperations(owner)).toEqual([]);
  });

  it("is stored at the customer's rate, listed, clears the message and then the form", async () => {
    const owner = await showDashboard([acme, globex]);
    fireEvent.click(screen.getByRole("button", { name: /Add manual session/ }));
    const region = screen.getByRole("region", { name: "Manual session" });
    fillSessionForm(region, { start: "2025-03-01T10:00", end: "2025-03-01T09:00" });
    fireEvent.click(within(region).getByRole("button", { name: "Save session" }));
    await screen.findByRole("alert");
    expect([input("Start", region).value, input("End", region).value]).toEqual(["2025-03-01T10:00", "2025-03-01T09:00"]);

    fillSessionForm(region, { customer: "globex", end: "2025-03-01T11:30", description: "  Review  " });
    fireEvent.click(within(region).getByRole("button", { name: "Save session" }));
    await screen.findByRole("button", { name: "Edit session Review" });
    expect(screen.queryByRole("alert")).toBeNull();
    expect([input("Start", region).value, input("End", region).value, input("Description", region).value]).toEqual(["", "", ""]);
    expect(await listSessions(owner)).toMatchObject([
      { customerId: "globex", description: "Review", source: "manual", hourlyRateSnapshot: 120, currencySnapshot: "USD", endedAt: new Date("2025-03-01T11:30").toISOString() },
    ]);
  });
});

describe("editing a session", () => {
  // Recorded at 50 EUR; Acme has charged 80 since.
  const recorded = testSession({
    id: "s1",
    customerId: "acme",
    startedAt: "2025-03-01T09:00:45.250Z",
    endedAt: "2025-03-01T10:00:15.000Z",
    hourlyRateSnapshot: 50,
    currencySnapshot: "EUR",
    description: "Kick-off",
  });

  async function edit(customers: Customer[], changes: Parameters<typeof fillSessionForm>[1]) {
    const owner = await showDashboard(customers, [recorded]);
    fireEvent.click(screen.getByRole("button", { name: "Edit session Kick-off" }));
    const panel = screen.getByRole("region", { name: "Edit session" });
    fillSessionForm(panel, changes);
    return { owner, panel };
  }

  it("keeps the recorded rate when the customer stays, and untouched times to the millisecond", async () => {
    const { owner, panel } = await edit([acme, globex], { description: "Kick-off call" });
    fireEvent.click(within(panel).getByRole("button", { name: "Update session" }));
    await screen.findByRole("button", { name: "Edit session Kick-off call" });
    expect(await listSessions(owner)).toMatchObject([
      { id: "s1", customerId: "acme", hourlyRateSnapshot: 50, currencySnapshot: "EUR", startedAt: "2025-03-01T09:00:45.250Z", endedAt: "2025-03-01T10:00:15.000Z" },
    ]);
    expect((await listQueuedOperations(owner)).map((entry) => [entry.operation, entry.recordType])).toEqual([["update", "session"]]);
  });

  it("edits a session shorter than a minute, to the second", async () => {
    const short = testSession({ id: "s2", customerId: "acme", startedAt: "2025-03-01T09:00:10.000Z", endedAt: "2025-03-01T09:00:40.000Z", description: "Call" });
    const owner = await showDashboard([acme], [short]);
    fireEvent.click(screen.getByRole("button", { name: "Edit session Call" }));
    const panel = screen.getByRole("region", { name: "Edit session" });
    const end = input("End", panel).value;
    expect(end).toMatch(/T\d\d:\d\d:40/);
    fillSessionForm(panel, { end: end.replace(/:40(\.000)?$/, ":50") });
    fireEvent.click(within(panel).getByRole("button", { name: "Update session" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Edit session" })).toBeNull());
    expect(await listSessions(owner)).toMatchObject([{ startedAt: "2025-03-01T09:00:10.000Z", endedAt: "2025-03-01T09:00:50.000Z" }]);
  });

  it("shows a refused edit under the edit form only, and keeps editing", async () => {
    const { owner, panel } = await edit([acme], { end: "2025-03-01T08:00" });
    fireEvent.click(screen.getByRole("button", { name: /Add manual session/ }));
    fireEvent.click(within(panel).getByRole("button", { name: "Update session" }));
    expect((await within(panel).findByRole("alert")).textContent).toBe("Session end must be after start");
    expect(within(screen.getByRole("region", { name: "Manual session" })).queryByRole("alert")).toBeNull();
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(input("End", panel).value).toBe("2025-03-01T08:00");
    expect(await listQueuedOperations(owner)).toEqual([]);
  });

  it("takes the new customer's current rate and currency", async () => {
    const { owner, panel } = await edit([acme, globex], { customer: "globex" });
    fireEvent.click(within(panel).getByRole("button", { name: "Update session" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Edit session" })).toBeNull());
    expect(await listSessions(owner)).toMatchObject([{ customerId: "globex", hourlyRateSnapshot: 120, currencySnapshot: "USD" }]);
  });

  it("cancels without storing, and moves the selection of an archived customer to the first active one", async () => {
    const archived = { ...acme, isActive: false, deletedAt: "2025-03-02T08:00:00.000Z" };
    const { owner, panel } = await edit([archived, globex], {});
    fireEvent.click(within(panel).getByRole("button", { name: "Cancel" }));
    fireEvent.click(await screen.findByRole("button", { name: "Edit session Kick-off" }));
    const reopened = screen.getByRole("region", { name: "Edit session" });
    expect(input("Customer", reopened).value).toBe("globex");
    fireEvent.click(within(reopened).getByRole("button", { name: "Update session" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Edit session" })).toBeNull());
    expect(await listSessions(owner)).toMatchObject([{ customerId: "globex", hourlyRateSnapshot: 120 }]);
    expect(await listQueuedOperations(owner)).toHaveLength(1);
  });
});

describe("delete prompt", () => {
  const sessions = [
    testSession({ id: "s1", customerId: "acme", startedAt: "2025-03-01T09:00:00.000Z", description: "Design" }),
    testSession({ id: "s2", customerId: "acme", startedAt: "2025-02-28T09:00:00.000Z", endedAt: "2025-02-28T10:00:00.000Z", description: "" }),
  ];
  const trash = () => screen.getByRole("button", { name: "Delete session Design" });
  const nextFrame = () => act(() => new Promise((resolve) => requestAnimationFrame(resolve)));

  async function openPrompt() {
    fireEvent.click(trash());
    const prompt = await screen.findByRole("dialog", { name: "Delete session?" });
    expect(document.activeElement).toBe(within(prompt).getByRole("button", { name: "Cancel" }));
    return prompt;
  }

  it.each([
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["a press outside", () => fireEvent.pointerDown(screen.getByRole("heading", { name: "Timer" }))],
    ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
  ])("closes on %s without deleting and gives focus back to the trash button", async (_case, close) => {
    const owner = await showDashboard([acme], sessions);
    const prompt = await openPrompt();
    fireEvent.pointerDown(within(prompt).getByText("You can undo this for a few seconds."));
    expect(screen.getByRole("dialog")).toBeTruthy();
    close();
    expect(screen.queryByRole("dialog")).toBeNull();
    await nextFrame();
    expect(document.activeElement).toBe(trash());
    expect(await listQueuedOperations(owner)).toEqual([]);
  });

  it("toggles on its trash button, and Delete removes the session from the history", async () => {
    const owner = await showDashboard([acme], sessions);
    await openPrompt();
    fireEvent.pointerDown(trash());
    fireEvent.click(trash());
    expect(screen.queryByRole("dialog")).toBeNull();
    const prompt = await openPrompt();
    expect(within(prompt).getByText(/^Acme · /)).toBeTruthy();
    fireEvent.click(within(prompt).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Delete session Design" })).toBeNull());
    expect(screen.getByText("1 entries")).toBeTruthy();
    expect((await listSessions(owner)).find((session) => session.id === "s1")?.deletedAt).not.toBeNull();
  });
});

describe("records that arrive while the dashboard loads", () => {
  it("shows what a pull stored after the snapshot was read, without waiting for another pull", async () => {
    const owner = `owner-${++owners}`;
    // The snapshot was read empty; the first pull then stored records before the dashboard listened.
    await commit({ customers: [{ ...acme, ownerUserId: owner }], sessions: [{ ...testSession({ customerId: "acme" }), ownerUserId: owner }] });
    render(<DashboardView ownerUserId={owner} initialSnapshot={{ timerState: { kind: "idle" }, customers: [], sessions: [], timerPreferences: DEFAULT_TIMER_PREFERENCES }} />);
    await screen.findByText("1 entries");
    expect(within(screen.getByRole("region", { name: "Timer" })).getByRole("button", { name: "Acme" })).toBeTruthy();
  });
});

describe("timer settings", () => {
  it("show the stored choice from the first render, so a click never toggles the defaults", async () => {
    await saveTimerPreferences({ ...DEFAULT_TIMER_PREFERENCES, idleSignals: { ...DEFAULT_TIMER_PREFERENCES.idleSignals, inputIdle: false } });
    try {
      await showDashboard([acme]);
      fireEvent.click(screen.getByRole("button", { name: /Timer settings/ }));
      expect(input("Idle from keyboard and mouse").checked).toBe(false);
    } finally {
      await saveTimerPreferences(DEFAULT_TIMER_PREFERENCES);
    }
  });

  it("keep every change: two made before the page renders again, and one saved meanwhile by another page", async () => {
    try {
      await showDashboard([acme]);
      fireEvent.click(screen.getByRole("button", { name: /Timer settings/ }));
      // Another tab of the page saves its threshold; this page is not told.
      await createLocalStore({ events: new EventTarget() }).updateTimerPreferences((current) => ({ ...current, idleThresholdMinutes: 25 }));
      act(() => {
        fireEvent.click(input("Sleep or wake gaps"));
        fireEvent.click(input("Screen lock signals"));
      });
      const expected = { ...DEFAULT_TIMER_PREFERENCES, idleThresholdMinutes: 25, idleSignals: { ...DEFAULT_TIMER_PREFERENCES.idleSignals, sleep: false, screenLock: false } };
      await waitFor(async () => expect(await getTimerPreferences()).toEqual(expected));
      await waitFor(() => expect([input("Idle threshold minutes").value, input("Sleep or wake gaps").checked, input("Screen lock signals").checked]).toEqual(["25", false, false]));
    } finally {
      await saveTimerPreferences(DEFAULT_TIMER_PREFERENCES);
    }
  });
});

describe("continue", () => {
  it("starts the timer on a history row's customer with its description; an archived customer's row has no Continue", async () => {
    const archived = testCustomer({ id: "old", name: "Old Client", isActive: false });
    const owner = await showDashboard(
      [acme, archived],
      [testSession({ id: "s1", customerId: "acme", description: "Planning" }), testSession({ id: "s2", customerId: "old", description: "Audit", startedAt: "2025-02-01T09:00:00.000Z", endedAt: "2025-02-01T10:00:00.000Z" })],
    );
    expect(screen.queryByRole("button", { name: "Continue Audit" })).toBeNull();
    fireEvent.click(await screen.findByRole("button", { name: "Continue Planning" }));
    await waitFor(async () => expect(await getTimerState(owner)).toMatchObject({ kind: "running", customerId: "acme", description: "Planning", currencySnapshot: "EUR" }));
    await screen.findByText("Tracking now");
  });
});

describe("starting in one click", () => {
  const timerRegion = () => screen.getByRole("region", { name: "Timer" });

  it("starts the customer of the latest session again from the idle card", async () => {
    const owner = await showDashboard(
      [acme, globex],
      [
        testSession({ id: "s1", customerId: "globex", startedAt: "2025-03-02T09:00:00.000Z", endedAt: "2025-03-02T10:00:00.000Z" }),
        testSession({ id: "s2", customerId: "acme", startedAt: "2025-03-01T09:00:00.000Z" }),
      ],
    );
    expect(within(timerRegion()).queryByText("Stop", { selector: "span" })).toBeNull();
    fireEvent.click(within(timerRegion()).getByRole("button", { name: "Start Globex" }));
    await waitFor(async () => expect(await getTimerState(owner)).toMatchObject({ kind: "running", customerId: "globex", currencySnapshot: "USD" }));
    await screen.findByText("Tracking now");
    expect(within(timerRegion()).queryByRole("button", { name: /^Start/ })).toBeNull();
  });

  it("without a session to pick up, Start clears the search and focuses it", async () => {
    const owner = await showDashboard([acme]);
    const search = within(timerRegion()).getByLabelText("Search customers") as HTMLInputElement;
    fireEvent.change(search, { target: { value: "zzz" } });
    fireEvent.click(within(timerRegion()).getByRole("button", { name: "Start" }));
    expect(document.activeElement).toBe(search);
    expect(search.value).toBe("");
    expect(within(timerRegion()).getByRole("button", { name: "Acme" })).toBeTruthy();
    expect(await getTimerState(owner)).toEqual({ kind: "idle" });
  });

  it("the empty list's Add a customer opens the customer form with its name field focused", async () => {
    await showDashboard([]);
    expect(screen.queryByLabelText("Customer name")).toBeNull();
    fireEvent.click(within(timerRegion()).getByRole("button", { name: "Add a customer" }));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Customer name")));
    expect(screen.getByRole("button", { name: "Add Customer" })).toBeTruthy();
  });
});

describe("a tray action that closes the running period", () => {
  // No synchronisation runs here, as none completes while the cloud is out of reach: the history
  // must follow the tray's change on its own.
  it.each([
    ["stop", { type: "stop" }, "idle"],
    ["a switch to another customer", { type: "select-customer", customerId: "globex" }, "running"],
  ])("%s lists the closed session in the history", async (_case, action, kind) => {
    const owner = `owner-${++owners}`;
    const timerState = testRunningTimer({ customerId: "acme", startedAt: new Date(Date.now() - 3_600_000).toISOString(), description: "Tray work" });
    const customers = [acme, globex].map((customer) => ({ ...customer, ownerUserId: owner }));
    await commit({ customers });
    await saveTimerState(timerState, owner);
    // Rendered with its snapshot at once, so the tray listener is attached when the action comes.
    render(<DashboardView ownerUserId={owner} initialSnapshot={{ timerState, customers, sessions: [], timerPreferences: DEFAULT_TIMER_PREFERENCES }} />);
    expect(screen.queryByRole("button", { name: "Edit session Tray work" })).toBeNull();

    act(() => void window.dispatchEvent(new CustomEvent(TRAY_ACTION_EVENT, { detail: action })));
    await screen.findByRole("button", { name: "Edit session Tray work" });
    expect((await getTimerState(owner)).kind).toBe(kind);
  });
});

it("refreshes only the running timer's digits and the history's running day once a second, not the dashboard around them", async () => {
  const startedAt = new Date(Date.now() - 65_000).toISOString();
  const timer: TimerState = { kind: "running", customerId: "acme", startedAt, description: "", hourlyRateSnapshot: 80, currencySnapshot: "EUR", clientCreatedId: "t1" };
  const ended = testSession({ customerId: "acme", startedAt: new Date(Date.now() - 7_200_000).toISOString(), endedAt: new Date(Date.now() - 3_600_000).toISOString() });
  await showDashboard([acme], [ended], timer);
  const digits = await within(screen.getByRole("region", { name: "Timer" })).findByText(/^00:01:\d\d$/);
  const changed = async () => {
    const shown = digits.textContent;
    await vi.waitFor(() => expect(digits.textContent).not.toBe(shown), { timeout: 3000 });
  };
  // The first second has passed: what the dashboard reads as it opens has arrived.
  await changed();
  const before = renders.currentCustomer;
  // Today's total in the history counts on with the timer, to the cent.
  const todayTotal = () => within(screen.getByRole("table", { name: "Sessions" })).getAllByRole("rowheader")[1].textContent;
  const totalBefore = todayTotal();
  await changed();
  await changed();
  expect(digits.textContent).toMatch(/^00:01:(0[7-9]|1\d)$/);
  expect(renders.currentCustomer).toBe(before);
  expect(todayTotal()).toMatch(/Today/);
  expect(todayTotal()).not.toBe(totalBefore);
}, 15_000);

describe("a new device's first pull", () => {
  const emptySnapshot = (customers: Customer[] = []) => ({ timerState: { kind: "idle" } as const, customers, sessions: [], timerPreferences: DEFAULT_TIMER_PREFERENCES });
  const owner = () => `owner-${++owners}`;
  const view = (ownerUserId: string, sync: PageSync, customers: Customer[] = []) => (
    <PageSyncContext value={sync}>
      <DashboardView ownerUserId={ownerUserId} initialSnapshot={emptySnapshot(customers)} />
    </PageSyncContext>
  );

  it("says the data is loading until the pull is done, with the history's progress once its total is known, then shows the empty account", async () => {
    const syncNow = vi.fn();
    const newDevice = owner();
    const rendered = render(view(newDevice, { syncStatus: "syncing", syncNow, pulled: false, pullProgress: { received: 0, total: null } }));
    expect(screen.getAllByText("Loading your data…")).toHaveLength(2);
    expect(screen.queryByText("No sessions recorded.")).toBeNull();
    expect(screen.queryByText("Add a customer to start tracking time.")).toBeNull();
    expect(screen.queryByText("0 entries")).toBeNull();

    rendered.rerender(view(newDevice, { syncStatus: "syncing", syncNow, pulled: false, pullProgress: { received: 12_000, total: 50_000 } }));
    const count = new Intl.NumberFormat();
    expect(screen.getByText(`Loading your history… ${count.format(12_000)} of ${count.format(50_000)}`)).toBeTruthy();
    expect(within(screen.getByRole("region", { name: "Timer" })).getByText("Loading your data…")).toBeTruthy();

    rendered.rerender(view(newDevice, { syncStatus: "error", syncNow, pulled: false, pullProgress: { received: 12_000, total: 50_000 } }));
    await screen.findByText("No sessions recorded.");
    expect(screen.queryByText(/^Loading your/)).toBeNull();
    expect(screen.getByText("0 entries")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toContain("Sync error");
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(syncNow).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the pull has finished", { syncStatus: "synced", pulled: true, pullProgress: null }, []],
    ["records are stored", { syncStatus: "syncing", pulled: false, pullProgress: { received: 1_000, total: 2_500 } }, [acme]],
  ] as const)("shows the lists at once when %s", async (_case, sync, customers) => {
    const ownerUserId = owner();
    await commit({ customers: customers.map((customer) => ({ ...customer, ownerUserId })), sessions: [] });
    render(view(ownerUserId, { ...sync, syncNow: () => {} }, customers.map((customer) => ({ ...customer, ownerUserId }))));
    await screen.findByText("0 entries");
    expect(screen.queryByText("Loading your data…")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("what Stop, delete and archive say, and where focus goes", () => {
  const said = () => waitFor(() => expect(feedbackText()).not.toBe(""));
  // The page's one message region at the foot of the window.
  const feedbackText = () => document.querySelector(".fixed[role=status]")?.textContent ?? "";
  const sessions = [
    testSession({ id: "s1", customerId: "acme", startedAt: "2025-03-03T09:00:00.000Z", endedAt: "2025-03-03T10:00:00.000Z", description: "Design" }),
    testSession({ id: "s2", customerId: "acme", startedAt: "2025-03-02T09:00:00.000Z", endedAt: "2025-03-02T10:00:00.000Z", description: "Review" }),
  ];

  async function confirmDelete(description: string) {
    fireEvent.click(screen.getByRole("button", { name: `Delete session ${description}` }));
    const prompt = await screen.findByRole("dialog", { name: "Delete session?" });
    fireEvent.click(within(prompt).getByRole("button", { name: "Delete" }));
  }

  it.each<[string, () => Promise<void>, string, () => HTMLElement]>([
    [
      "Stop",
      async () => {
        await showDashboard([acme], [], testRunningTimer({ customerId: "acme", startedAt: new Date(Date.now() - 65 * 60_000 - 5000).toISOString() }));
        fireEvent.click(within(screen.getByRole("region", { name: "Timer" })).getByRole("button", { name: "Stop" }));
      },
      "Saved 1 h 5 min to Acme",
      () => screen.getByRole("button", { name: "Start Acme" }),
    ],
    [
      "a delete with a row below",
      async () => {
        await showDashboard([acme], sessions);
        await confirmDelete("Design");
      },
      "Session deleted",
      () => screen.getByRole("button", { name: "Delete session Review" }),
    ],
    [
      "a delete of the last row",
      async () => {
        await showDashboard([acme], sessions);
        await confirmDelete("Review");
      },
      "Session deleted",
      () => screen.getByRole("button", { name: "Delete session Design" }),
    ],
    [
      "a delete of the only row",
      async () => {
        await showDashboard([acme], sessions.slice(0, 1));
        await confirmDelete("Design");
      },
      "Session deleted",
      () => screen.getByRole("button", { name: /^History/ }),
    ],
    [
      "an archive",
      async () => {
        await showDashboard([acme, globex]);
        fireEvent.click(screen.getByRole("button", { name: "Expand customer management" }));
        fireEvent.click(screen.getByRole("button", { name: "Archive Acme" }));
      },
      "Acme archived",
      () => screen.getByLabelText("Filter customers"),
    ],
  ])("%s says so and leaves focus on a control that stays", async (_case, perform, message, focused) => {
    await perform();
    await said();
    expect(feedbackText()).toContain(message);
    expect(document.activeElement).toBe(focused());
    expect(document.activeElement).not.toBe(document.body);
    // Still there once the lists have reloaded.
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(focused());
  });

  it.each([
    ["a session's delete", "session"],
    ["a customer's archive", "customer"],
  ] as const)("Undo of %s puts the record back as a change of its own, queued after the first", async (_case, recordType) => {
    const owner = await showDashboard([acme, globex], sessions);
    if (recordType === "session") await confirmDelete("Design");
    else {
      fireEvent.click(screen.getByRole("button", { name: "Expand customer management" }));
      fireEvent.click(screen.getByRole("button", { name: "Archive Acme" }));
    }
    fireEvent.click(await screen.findByRole("button", { name: "Undo" }));
    await waitFor(() => expect(feedbackText()).toContain(recordType === "session" ? "Session restored" : "Acme restored"));
    if (recordType === "session") await screen.findByRole("button", { name: "Delete session Design" });
    else await screen.findByRole("button", { name: "Archive Acme" });

    const stored = recordType === "session" ? (await listSessions(owner)).find((s) => s.id === "s1")! : (await listCustomers(owner)).find((c) => c.id === "acme")!;
    const queued = (await listQueuedOperations(owner)).filter((entry) => entry.recordType === recordType);
    expect(queued.map((entry) => [entry.operation, entry.recordId])).toEqual([
      ["delete", stored.id],
      ["update", stored.id],
    ]);
    const [removal, undo] = queued.map((entry) => entry.payload as typeof stored);
    expect(stored).toEqual({ ...(recordType === "session" ? sessions[0] : acme), ownerUserId: owner, updatedAt: stored.updatedAt });
    expect(undo).toEqual(stored);
    expect(Date.parse(stored.updatedAt)).toBeGreaterThanOrEqual(Date.parse(removal.updatedAt));
  });

  it("gives every icon-only button a tooltip that is its accessible name", async () => {
    await showDashboard([acme, globex], sessions, testRunningTimer({ customerId: "acme", startedAt: new Date().toISOString() }));
    fireEvent.click(screen.getByRole("button", { name: "Expand customer management" }));
    await screen.findByRole("button", { name: "Continue Review" });
    expect(iconButtonCount(document.body)).toBeGreaterThanOrEqual(10);
    expect(iconButtonsWithoutMatchingTooltip(document.body)).toEqual([]);
  });
});
