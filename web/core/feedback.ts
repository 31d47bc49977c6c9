import type { UndoableChange } from "./recordMutations";
import type { Session } from "./records";
import { RecordChangedError } from "./store";

/** How long a message stays, and with it the offer to undo. */
export const FEEDBACK_MS = 7000;

/** Worked time as the user says it: "1 h 20 min", "2 h", "20 min", or seconds under a minute. */
export function spokenLength(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 60) return `${seconds} s`;
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  if (hours === 0) return `${minutes} min`;
  return minutes === 0 ? `${hours} h` : `${hours} h ${minutes} min`;
}

/** What a stop says about the session it closed; the customer is left out when it is not known here. */
export function savedMessage(session: Session, customerName: string | undefined): string {
  const length = spokenLength(Date.parse(session.endedAt ?? session.startedAt) - Date.parse(session.startedAt));
  return customerName ? `Saved ${length} to ${customerName}` : `Saved ${length}`;
}

/** What a delete or an archive says, and what its undo says once it has run or been refused. */
export function changeMessages(change: UndoableChange) {
  if (change.recordType === "session") {
    return { done: "Session deleted", undone: "Session restored", refused: "Not undone: the session has changed since" };
  }
  const { name } = change.before;
  return { done: `${name} archived`, undone: `${name} restored`, refused: `Not undone: ${name} has changed since` };
}

/** Runs an undo and answers what to tell the user; a failure other than a newer change is logged. */
export async function undoMessage(change: UndoableChange, undo: (change: UndoableChange) => Promise<unknown>): Promise<string> {
  const messages = changeMessages(change);
  try {
    await undo(change);
    return messages.undone;
  } catch (error) {
    if (error instanceof RecordChangedError) return messages.refused;
    console.error("[feedback] undo failed:", error);
    return "Could not undo the change";
  }
}
