// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AwayDecision } from "../core/records";
import type { AwayChoice } from "../core/timer/away";
import { testRunningTimer } from "../core/testRecords";
import { AwayNotice } from "./AwayNotice";

afterEach(cleanup);

// Local 10:42, so the clock text does not depend on the zone the test runs in.
const awaySince = new Date(2025, 2, 1, 10, 42).toISOString();
const away: AwayDecision = { stateUpdatedAt: awaySince, awaySince, signal: "sleep", timer: testRunningTimer() };
const shown = new Date(awaySince).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });

describe("the away notice", () => {
  it("says since when the user was away, for how long, and what noticed it", () => {
    render(<AwayNotice away={away} nowMs={Date.parse(awaySince) + 23 * 60_000 + 59_000} onDecide={() => {}} />);
    expect(screen.getByText(`Away since ${shown} (23 min), timer stopped at ${shown}`)).toBeTruthy();
    expect(screen.getByText("Sleep or wake")).toBeTruthy();
  });

  it.each<[string, AwayChoice]>([
    ["Discard away time", "discard"],
    ["Keep away time", "keep"],
    ["Discard and continue", "discard-and-continue"],
  ])("%s decides %s", (label, choice) => {
    const onDecide = vi.fn();
    render(<AwayNotice away={away} nowMs={Date.parse(awaySince)} onDecide={onDecide} />);
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(onDecide).toHaveBeenCalledWith(choice);
  });

  it("shows nothing without a pending decision", () => {
    const { container } = render(<AwayNotice away={null} nowMs={0} onDecide={() => {}} />);
    expect(container.innerHTML).toBe("");
  });
});
