import type { Customer } from "../records";
import type { AwayChoice } from "../timer/away";

/** What a page does for each tray menu action; each may be asynchronous. */
export interface TrayActionHandlers {
  onSelectCustomer(customer: Customer): unknown;
  onPause(): unknown;
  onResume(): unknown;
  onStop(): unknown;
  onLogout(): unknown;
  /** The user's choice after an away stop. */
  onAwayChoice(choice: AwayChoice): unknown;
  /** The start-or-stop global shortcut. */
  onToggleTimer(): unknown;
}

const FIXED_ACTIONS = { pause: "onPause", resume: "onResume", stop: "onStop", logout: "onLogout", "toggle-timer": "onToggleTimer" } as const;
const AWAY_CHOICES: Record<string, AwayChoice> = {
  "discard-away-time": "discard",
  "keep-away-time": "keep",
  "discard-and-continue": "discard-and-continue",
};

/** The handler call for a tray action's detail, or null when the action names nothing known. */
function handlerFor(detail: unknown, customers: readonly Customer[], handlers: TrayActionHandlers): (() => unknown) | null {
  if (typeof detail !== "object" || detail === null) return null;
  const { type, customerId } = detail as { type?: unknown; customerId?: unknown };
  if (typeof type === "string" && Object.hasOwn(FIXED_ACTIONS, type)) {
    const name = FIXED_ACTIONS[type as keyof typeof FIXED_ACTIONS];
    return () => handlers[name]();
  }
  if (typeof type === "string" && Object.hasOwn(AWAY_CHOICES, type)) return () => handlers.onAwayChoice(AWAY_CHOICES[type]);
  const customer = customers.find((candidate) => candidate.id === customerId);
  return customer ? () => handlers.onSelectCustomer(customer) : null;
}

/**
 * Carries out one tray action. Nothing goes back to the shell: a failure is logged, and a
 * customer the page does not know (archived, or another user's) is ignored.
 */
export function runTrayAction(detail: unknown, customers: readonly Customer[], handlers: TrayActionHandlers): void {
  const handler = handlerFor(detail, customers, handlers);
  if (!handler) return;
  Promise.resolve()
    .then(handler)
    .catch((error: unknown) => console.error("[desktop] tray command failed:", error));
}
