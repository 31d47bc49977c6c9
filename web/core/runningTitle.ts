import { formatElapsed } from "./format";

/** A browser tab's title while a timer runs, "1:23:45 · Blue Yonder"; the product's name stands in for a customer not known here. */
export function runningTitle(elapsedMs: number, customerName: string | undefined): string {
  return `${formatElapsed(elapsedMs).replace(/^0(?=\d:)/, "")} · ${customerName ?? "Zentimo"}`;
}
