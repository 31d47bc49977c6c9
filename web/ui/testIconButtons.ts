/**
 * The buttons under `root` that show no text and whose tooltip is not their accessible name (or
 * that have neither), each as "label / title"; empty when every icon-only button is named alike.
 */
export function iconButtonsWithoutMatchingTooltip(root: ParentNode): string[] {
  return [...root.querySelectorAll("button")]
    .filter((button) => !button.textContent?.trim())
    .filter((button) => !button.getAttribute("aria-label") || button.getAttribute("aria-label") !== button.title)
    .map((button) => `${button.getAttribute("aria-label") ?? "(no label)"} / ${button.title || "(no tooltip)"}`);
}

/** How many icon-only buttons are under `root`, so a check over none cannot pass by accident. */
export function iconButtonCount(root: ParentNode): number {
  return [...root.querySelectorAll("button")].filter((button) => !button.textContent?.trim()).length;
}
