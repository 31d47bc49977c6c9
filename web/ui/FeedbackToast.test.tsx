// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { FEEDBACK_MS } from "../core/feedback";
import { useFeedback } from "../hooks/useFeedback";
import { FeedbackToast } from "./FeedbackToast";

let undo: ReturnType<typeof vi.fn<() => Promise<string>>>;

/** A page with one action that says what it did and offers to undo it; focus stays on "Next". */
function Page() {
  const feedback = useFeedback();
  return (
    <>
      <button type="button" onClick={() => feedback.show("Session deleted", undo)}>
        Delete
      </button>
      <button type="button">Next</button>
      <FeedbackToast feedback={feedback.feedback} onUndo={feedback.undo} onDismiss={feedback.dismiss} />
    </>
  );
}

const status = () => screen.getByRole("status");
const after = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  undo = vi.fn(async () => "Session restored");
  render(<Page />);
  screen.getByRole("button", { name: "Next" }).focus();
  fireEvent.click(screen.getByRole("button", { name: "Delete" }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("says what happened in a status region that stays in the page, and goes after a few seconds", () => {
  expect(status().textContent).toContain("Session deleted");
  expect(screen.getByRole("button", { name: "Undo" })).toBeTruthy();
  after(FEEDBACK_MS - 1);
  expect(status().textContent).toContain("Session deleted");
  after(1);
  expect(status().textContent).toBe("");
  expect(undo).not.toHaveBeenCalled();
});

it.each([
  ["the pointer is on it", (toast: HTMLElement) => fireEvent.pointerEnter(toast), (toast: HTMLElement) => fireEvent.pointerLeave(toast)],
  ["the keyboard is on it", () => screen.getByRole("button", { name: "Undo" }).focus(), () => screen.getByRole("button", { name: "Next" }).focus()],
])("stays while %s, then goes its full time after", (_case, hold, leave) => {
  const toast = screen.getByText("Session deleted").parentElement!;
  act(() => hold(toast));
  after(FEEDBACK_MS * 3);
  expect(status().textContent).toContain("Session deleted");
  act(() => leave(toast));
  after(FEEDBACK_MS - 1);
  expect(status().textContent).toContain("Session deleted");
  after(1);
  expect(status().textContent).toBe("");
});

it("undoes once, says how it went, and gives focus back to where it was when the message came", async () => {
  const undoButton = screen.getByRole("button", { name: "Undo" });
  undoButton.focus();
  await act(async () => {
    fireEvent.click(undoButton);
    fireEvent.click(undoButton);
  });
  expect(undo).toHaveBeenCalledTimes(1);
  expect(status().textContent).toContain("Session restored");
  expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
  expect(document.activeElement).toBe(screen.getByRole("button", { name: "Next" }));
  // The answer goes in its own time, as the focus left it.
  after(FEEDBACK_MS);
  expect(status().textContent).toBe("");
});

// Gone from under the pointer or the keyboard, it hears of neither leaving.
it.each([
  ["from the keyboard", (dismiss: HTMLElement) => dismiss.focus()],
  ["with the pointer", (dismiss: HTMLElement) => fireEvent.pointerEnter(dismiss.parentElement!)],
])("dismissed %s, gives focus back; the next message goes in its time", (_case, reach) => {
  const dismiss = screen.getByRole("button", { name: "Dismiss message" });
  expect(dismiss.title).toBe("Dismiss message");
  act(() => reach(dismiss));
  fireEvent.click(dismiss);
  expect(status().textContent).toBe("");
  expect(document.activeElement).toBe(screen.getByRole("button", { name: "Next" }));
  fireEvent.click(screen.getByRole("button", { name: "Delete" }));
  after(FEEDBACK_MS);
  expect(status().textContent).toBe("");
});
