// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TimerState } from "../../core/records";
import { getTimerState, listQueuedOperations, saveCustomerLocal, saveRemoteTimerState, saveTimerState } from "../../core/store";
import type { BlockedEntry, SyncStatus } from "../../core/sync/syncController";
import { testCustomer, testRunningTimer } from "../../core/testRecords";
import { iconButtonCount, iconButtonsWithoutMatchingTooltip } from "../../ui/testIconButtons";
import { DesktopClient } from "./DesktopClient";

// The panel's own cloud traffic is the sync controller's; here it only reports a status.
const sync = vi.hoisted(() => ({
  syncStatus: "synced" as SyncStatus,
  blockedEntry: null as BlockedEntry | null,
  retryBlocked: vi.fn(async () => {}),
  dropBlocked: vi.fn(async () => {}),
}));
vi.mock("../../hooks/useSyncController", () => ({ useSyncController: () => sync }));

// Counts the renders of the pinned rows, which stand for the panel around the digits.
const renders = vi.hoisted(() => ({ pinned: 0 }));
vi.mock("./PinnedCustomers", async (importActual) => {
  const { PinnedCustomers } = await importActual<typeof import("./PinnedCustomers")>();
  return {
    PinnedCustomers: (props: Parameters<typeof PinnedCustomers>[0]) => {
      renders.pinned++;
      return <PinnedCustomers {...props} />;
    },
  };
});

// What each away stop answered (whether it stopped the timer), so a test knows it was decided.
const awayAnswers = vi.hoisted(() => [] as boolean[]);
vi.mock("../../hooks/useTimerController", async (importActual) => {
  const actual = await importActual<typeof import("../../hooks/useTimerController")>();
  return {
    useTimerController: (...options: Parameters<typeof actual.useTimerController>) => {
      const timer = actual.useTimerController(...options);
      const goAway: typeof timer.goAway = async (...away) => {
        const stopped = await timer.goAway(...away);
        awayAnswers.push(stopped);
        return stopped;
      };
      return { ...timer, goAway };
    },
  };
});

// The panel shows once the local records are read, which takes a while on a loaded machine.
configure({ asyncUtilTimeout: 5000 });

let owners = 0;
let owner: string;

beforeEach(() => {
  owner = `owner-${++owners}`;
  Object.assign(sync, { syncStatus: "synced", blockedEntry: null });
  awayAnswers.length = 0;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const running = (customerId: string) =>
  testRunningTimer({ customerId, startedAt: new Date(Date.now() - 65_000).toISOString(), description: "Design review" });

async function showPanel(customers: Parameters<typeof testCustomer>[0][], timer?: TimerState) {
  for (const fields of customers) await saveCustomerLocal(testCustomer({ ownerUserId: owner, ...fields }));
  if (timer) await saveTimerState(timer, owner);
  render(<DesktopClient ownerUserId={owner} />);
  await screen.findByRole("region", { name: "Desktop timer" });
}

const rowNames = () => within(screen.getByRole("region", { name: "Pinned customers" })).queryAllByRole("listitem").map((row) => within(row).getAllByRole("button")[0].textContent);
const card = () => screen.getByRole("timer", { name: "Elapsed time" }).parentElement!;

describe("the pinned customers", () => {
  it("lists the first six pinned active customers by name, and the timed one in the card only", async () => {
    const names = ["Golf", "alpha", "Foxtrot", "Echo", "delta", "Charlie", "Bravo"];
    await showPanel(
      [
        ...names.map((name, index) => ({ id: `p${index}`, name, isPinned: true })),
        { id: "archived", name: "Aardvark", isPinned: true, isActive: false, deletedAt: "2025-03-02T00:00:00.000Z" },
        { id: "loose", name: "Loose Ends", isPinned: false },
      ],
      running("loose"),
    );
    await vi.waitFor(() => expect(rowNames()).toEqual(["ALalpha", "BRBravo", "CHCharlie", "DEdelta", "ECEcho", "FOFoxtrot"]));
    expect(within(card()).getByText("Loose Ends")).toBeTruthy();
  });

  it("says how to pin when there is none", async () => {
    await showPanel([{ id: "c1", name: "Acme", isPinned: false }]);
    expect(await screen.findByText("No pinned customers yet. Open the dashboard and pin a customer to track it here.")).toBeTruthy();
  });
});

it("refreshes only the elapsed digits once a second, not the panel around them", async () => {
  await showPanel([{ id: "c1", name: "Acme", isPinned: true }], running("c1"));
  const digits = screen.getByRole("timer", { name: "Elapsed time" });
  const changed = async () => {
    const shown = digits.textContent;
    await vi.waitFor(() => expect(digits.textContent).not.toBe(shown), { timeout: 3000 });
  };
  // The first second has passed: what the panel reads as it opens has arrived.
  await changed();
  const before = renders.pinned;
  await changed();
  await changed();
  expect(digits.textContent).toMatch(/^00:01:(0[7-9]|1\d)$/);
  expect(renders.pinned).toBe(before);
}, 15_000);

it("acts only once the stored timer is read: no idle tray first, no tray action on idle", async () => {
  const pushed: { timerKind: string; customers: unknown[] }[] = [];
  const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => {
    if (command === "set_tray_state") pushed.push(args?.state as (typeof pushed)[number]);
    return null;
  });
  vi.stubGlobal("__SHELL_INTERNALS__", { invoke });
  await saveCustomerLocal(testCustomer({ ownerUserId: owner, id: "c1", name: "Acme", isPinned: true }));
  await saveTimerState(running("c1"), owner);
  render(<DesktopClient ownerUserId={owner} />);
  // "Stop Timer" from the tray while the page is still reading: taken on "idle" it would write
  // an idle state over the running one and the period would never become a session.
  act(() => void window.dispatchEvent(new CustomEvent("bw-tray-action", { detail: { type: "stop" } })));

  await vi.waitFor(() => expect(within(card()).getByText("Running")).toBeTruthy());
  expect(await getTimerState(owner)).toMatchObject({ kind: "running", customerId: "c1" });
  await vi.waitFor(() => expect(pushed.length).toBeGreaterThan(0));
  expect(pushed.map(({ timerKind, customers }) => [timerKind, customers.length])).toEqual(pushed.map(() => ["running", 1]));

  // Once shown, the tray's actions work.
  await act(async () => void window.dispatchEvent(new CustomEvent("bw-tray-action", { detail: { type: "pause" } })));
  await vi.waitFor(() => expect(within(card()).getByText("Paused")).toBeTruthy());
});

it("keeps a timer on a customer archived elsewhere running and controllable", async () => {
  await showPanel([{ id: "gone", name: "Gone Ltd", isActive: false, deletedAt: "2025-03-02T00:00:00.000Z" }], running("gone"));
  await vi.waitFor(() => expect(screen.getByText("Running")).toBeTruthy());
  expect(within(card()).getByText("No active customer")).toBeTruthy();
  expect(within(card()).getByText("--")).toBeTruthy();
  expect(screen.getByRole("timer").textContent).toMatch(/^00:01:0\d$/);
  expect(screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Session description" }).value).toBe("Design review");

  await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Pause" })));
  expect(screen.getByText("Paused")).toBeTruthy();
  await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Stop" })));
  expect(screen.getByText("Stopped")).toBeTruthy();
  expect(screen.getByRole("timer").textContent).toBe("00:00:00");
});

// An absence noticed on this computer says the user left it: it stops a timer started here, while
// one that another device started or changed last goes on there, whatever the signal.
it.each([
  ["input-idle", "here", true],
  ["screen-lock", "here", true],
  ["input-idle", "on another device", false],
  ["screen-lock", "on another device", false],
])("a shell %s signal with a timer started %s: stopped %s", async (signal, origin, stops) => {
  const timer = running("c1");
  await saveCustomerLocal(testCustomer({ ownerUserId: owner, id: "c1", name: "Acme", isPinned: true }));
  if (origin === "here") await saveTimerState(timer, owner);
  else await saveRemoteTimerState({ ownerUserId: owner, state: timer, updatedAt: new Date().toISOString() }, owner);
  // In the shell; the policy acts once the stored preferences are read, which is when it asks the
  // shell to watch input.
  const watched: boolean[] = [];
  vi.stubGlobal("__SHELL_INTERNALS__", {
    invoke: async (command: string, args?: { state?: { inputIdle?: boolean } }) => {
      if (command === "set_tray_state") watched.push(args?.state?.inputIdle === true);
      return null;
    },
  });
  render(<DesktopClient ownerUserId={owner} />);
  await waitFor(() => expect(within(card()).getByText("Running")).toBeTruthy());
  await waitFor(() => expect(watched.at(-1)).toBe(true));

  const occurredAt = Date.now() - 30_000;
  act(() => void window.dispatchEvent(new CustomEvent("bw-system-idle-signal", { detail: { type: signal, occurredAt } })));
  await waitFor(() => expect(awayAnswers).toEqual([stops]));
  if (stops) {
    await screen.findByText(/^Away since .* \(0 min\), timer stopped at /);
    expect(await getTimerState(owner)).toEqual({ kind: "idle" });
    return;
  }
  expect(within(card()).getByText("Running")).toBeTruthy();
  expect(screen.queryByText(/^Away since/)).toBeNull();
  expect(await getTimerState(owner)).toEqual(timer);
  expect(await listQueuedOperations(owner)).toEqual([]);
});

it.each<[SyncStatus, string]>([
  ["synced", "Synced"],
  ["offline", "Offline: saved on this device"],
  ["syncing", "Syncing"],
  ["error", "Sync error"],
])("shows the sync status %s as %s", async (status, label) => {
  sync.syncStatus = status;
  await showPanel([]);
  expect(within(card()).getByText(label)).toBeTruthy();
});

it("shows a refused change under the sync status, retries it and drops it only once confirmed", async () => {
  sync.blockedEntry = { id: "q1", recordType: "session", operation: "create", message: "new row violates row-level security policy" };
  await showPanel([]);
  const alert = screen.getByRole("alert");
  expect(alert.textContent).toContain("The cloud refused a session create: new row violates row-level security policy.");
  fireEvent.click(within(alert).getByRole("button", { name: "Retry" }));
  expect(sync.retryBlocked).toHaveBeenCalledTimes(1);

  fireEvent.click(within(alert).getByRole("button", { name: "Drop change" }));
  expect(sync.dropBlocked).not.toHaveBeenCalled();
  fireEvent.click(within(alert).getByRole("button", { name: "Keep" }));
  fireEvent.click(within(alert).getByRole("button", { name: "Drop change" }));
  fireEvent.click(within(alert).getByRole("button", { name: "Drop" }));
  expect(sync.dropBlocked).toHaveBeenCalledTimes(1);
});

describe("Stop", () => {
  const feedbackText = () => document.querySelector(".fixed[role=status]")?.textContent ?? "";
  const started = (customerId: string) => testRunningTimer({ customerId, startedAt: new Date(Date.now() - 20 * 60_000 - 5000).toISOString() });

  // Pause and Stop turn disabled: focus goes where the next start is.
  it.each<[string, Parameters<typeof testCustomer>[0][], string, string, () => HTMLElement]>([
    [
      "a pinned customer: its row",
      [{ id: "a", name: "Acme", isPinned: true }, { id: "b", name: "Blue Yonder", isPinned: true }],
      "b",
      "Saved 20 min to Blue Yonder",
      () => within(screen.getByRole("region", { name: "Pinned customers" })).getByRole("button", { name: /Blue Yonder/ }),
    ],
    [
      "a customer not pinned: the first pinned row",
      [{ id: "a", name: "Acme", isPinned: true }, { id: "b", name: "Blue Yonder", isPinned: false }],
      "b",
      "Saved 20 min to Blue Yonder",
      () => within(screen.getByRole("region", { name: "Pinned customers" })).getByRole("button", { name: /Acme/ }),
    ],
    [
      "no pinned customer, on one archived elsewhere: Open dashboard",
      [{ id: "gone", name: "Gone Ltd", isActive: false, deletedAt: "2025-03-02T00:00:00.000Z" }],
      "gone",
      "Saved 20 min",
      () => screen.getByRole("button", { name: "Open dashboard" }),
    ],
  ])("on %s, and says what it saved", async (_case, customers, timedId, message, focused) => {
    await showPanel(customers, started(timedId));
    await vi.waitFor(() => expect(within(card()).getByText("Running")).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(document.activeElement).toBe(focused());
    await waitFor(() => expect(feedbackText()).toBe(message));
    expect(await getTimerState(owner)).toEqual({ kind: "idle" });
    expect(document.activeElement).toBe(focused());
  });

  it("gives every icon-only button a tooltip that is its accessible name", async () => {
    await showPanel([{ id: "a", name: "Acme", isPinned: true }], running("a"));
    await vi.waitFor(() => expect(within(card()).getByText("Running")).toBeTruthy());
    expect(iconButtonCount(document.body)).toBe(3);
    expect(iconButtonsWithoutMatchingTooltip(document.body)).toEqual([]);
  });
});
