import { expect, it } from "vitest";
import { placePrompt } from "./promptPlacement";

const prompt = { width: 256, height: 150 };
const window = { width: 1000, height: 800 };
const anchorAt = (top: number, right: number) => ({ top, bottom: top + 32, right });

it.each([
  ["below, right edges aligned", anchorAt(100, 600), { left: 344, top: 140 }],
  // 158 px below: exactly the height and the margin, so it stays below, pulled up to keep 8 px at the bottom.
  ["below when it just fits", anchorAt(800 - 32 - 158, 600), { left: 344, top: 642 }],
  ["above when it does not fit below and there is more room above", anchorAt(800 - 32 - 157, 600), { left: 344, top: 453 }],
  ["kept 8 px from the left", anchorAt(100, 120), { left: 8, top: 140 }],
  ["kept 8 px from the right", anchorAt(100, 1200), { left: 736, top: 140 }],
])("%s", (_case, anchor, expected) => {
  expect(placePrompt(anchor, prompt, window)).toEqual(expected);
});

it("clamps to the window when neither side has room", () => {
  // Below has 40 px, above 28: stays below, pulled up past the bottom margin, then held at the top one.
  expect(placePrompt({ top: 28, bottom: 60, right: 500 }, prompt, { width: 1000, height: 100 })).toEqual({ left: 244, top: 8 });
  // Above has 120 px, below 148: too little for 158, yet more than above, so below and pulled up.
  expect(placePrompt({ top: 120, bottom: 152, right: 500 }, prompt, { width: 1000, height: 300 })).toEqual({ left: 244, top: 142 });
});
