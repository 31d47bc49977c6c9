// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import type { TimerState } from "../../core/records";
import { testCustomer } from "../../core/testRecords";
import { TimerPanel } from "./TimerPanel";

afterEach(cleanup);

const timed = (customerId: string) => ({
  customerId,
  startedAt: "2025-03-01T09:00:00.000Z",
  description: "",
  hourlyRateSnapshot: 80,
  currencySnapshot: "EUR",
  clientCreatedId: "t1",
});
const running = (customerId: string): TimerState => ({ kind: "running", ...timed(customerId) });
const paused = (customerId: string): TimerState => ({ kind: "paused", ...timed(customerId), pausedAt: "2025-03-01T09:30:00.000Z", elapsedMs: 1_800_000 });

// Twelve customers named "Client 01" to "Client 12"; 12 is pinned.
const customers = Array.from({ length: 12 }, (_, index) => {
  const number = String(index + 1).padStart(2, "0");
  return testCustomer({ id: `c${number}`, name: `Client ${number}`, isPinned: index === 11 });
});

function show(state: TimerState, searched = customers) {
  const handlers = { onStart: vi.fn(), onPause: vi.fn(), onResume: vi.fn(), onStop: vi.fn() };
  render(
    <TimerPanel
      state={state}
      elapsed="00:01:30"
      searchedCustomers={searched}
      searchQuery=""
      onSearchQueryChange={() => {}}
      notices={null}
      lastCustomer={undefined}
      onStartIdle={() => {}}
      searchRef={{ current: null }}
      onAddCustomer={() => {}}
      {...handlers}
    />,
  );
  return handlers;
}

// Each row's button shows the avatar, then the name it is known by.
const rowNames = () => within(screen.getByRole("list")).getAllByRole("button").map((button) => button.lastElementChild?.textContent);

it("lists the first ten searched customers, pinned first, then by name", () => {
  show({ kind: "idle" });
  expect(rowNames()).toEqual(["Client 12", ...customers.slice(0, 9).map((customer) => customer.name)]);
  expect(screen.getByText("00:00:00")).toBeTruthy();
  expect(screen.getByText("No active customer")).toBeTruthy();
});

it("titles the session with the searched customer, or Active customer when the search hides it", () => {
  show(running("c01"));
  expect(screen.getByText("Client 01", { selector: "p" })).toBeTruthy();
  expect(screen.getByText("00:01:30")).toBeTruthy();
  cleanup();
  show(running("c01"), customers.slice(1));
  expect(screen.getByText("Active customer")).toBeTruthy();
});

it.each([
  ["running", running("c01"), "onPause"],
  ["paused", paused("c01"), "onResume"],
] as const)("a click on the %s customer's row calls %s; on another row it starts that one", (_case, state, expected) => {
  const handlers = show(state);
  fireEvent.click(screen.getByRole("button", { name: "Client 01" }));
  expect(handlers[expected]).toHaveBeenCalledTimes(1);
  fireEvent.click(screen.getByRole("button", { name: "Client 02" }));
  expect(handlers.onStart).toHaveBeenCalledWith(customers[1]);
  expect(handlers.onStart).toHaveBeenCalledTimes(1);
  expect(screen.getByRole("button", { name: `${expected === "onPause" ? "Pause" : "Resume"} Client 01` })).toBeTruthy();
});

it("disables Pause and Stop while idle", () => {
  show({ kind: "idle" });
  expect((screen.getByRole("button", { name: "Pause" }) as HTMLButtonElement).disabled).toBe(true);
  expect((screen.getByRole("button", { name: "Stop" }) as HTMLButtonElement).disabled).toBe(true);
});
