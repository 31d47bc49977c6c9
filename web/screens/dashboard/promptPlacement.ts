export interface Box {
  width: number;
  height: number;
}

export interface AnchorRect {
  top: number;
  bottom: number;
  right: number;
}

const MARGIN = 8;

const clamp = (value: number, size: number, limit: number) => Math.max(MARGIN, Math.min(value, limit - MARGIN - size));

/**
 * Where a popover goes beside its anchor: right edges aligned; below the anchor unless it does not
 * fit there and there is more room above; always kept 8 px inside the window.
 */
export function placePrompt(anchor: AnchorRect, prompt: Box, window: Box): { left: number; top: number } {
  const spaceBelow = window.height - anchor.bottom;
  const spaceAbove = anchor.top;
  const above = spaceBelow < prompt.height + MARGIN && spaceAbove > spaceBelow;
  return {
    left: clamp(anchor.right - prompt.width, prompt.width, window.width),
    top: clamp(above ? anchor.top - MARGIN - prompt.height : anchor.bottom + MARGIN, prompt.height, window.height),
  };
}
