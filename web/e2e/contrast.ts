// Contrast ratios as WCAG defines them, for the colours the pages draw: text needs 4.5:1 against
// what it sits on, a focus ring 3:1.

/** Red, green and blue from 0 to 255, alpha from 0 to 1. */
export type Rgba = readonly [number, number, number, number];

const WHITE: Rgba = [255, 255, 255, 1];

/** "#rgb", "#rrggbb", "#rrggbbaa", "rgb(…)"/"rgba(…)" with commas or spaces, or "oklch(L C H [/ A])" as Tailwind writes its palette. */
export function parseColour(text: string): Rgba {
  const colour = text.trim().toLowerCase();
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/.exec(colour)?.[1];
  if (hex) {
    const digits = hex.length === 3 ? [...hex].map((digit) => digit + digit).join("") : hex;
    const byte = (at: number) => parseInt(digits.slice(at, at + 2), 16);
    return [byte(0), byte(2), byte(4), digits.length === 8 ? byte(6) / 255 : 1];
  }
  const call = /^(rgba?|oklch)\(([^)]*)\)$/.exec(colour);
  if (!call) throw new Error(`not a colour: ${text}`);
  const [channels, alphaText] = call[2].split("/");
  const parts = channels.split(/[\s,]+/).filter(Boolean);
  const alpha = alphaText ?? (call[1] !== "oklch" ? parts[3] : undefined);
  const a = alpha === undefined ? 1 : percentOr(alpha, 1);
  if (call[1] === "oklch") return [...oklchToSrgb(percentOr(parts[0], 1), parseFloat(parts[1]), parseFloat(parts[2])), a];
  return [percentOr(parts[0], 255), percentOr(parts[1], 255), percentOr(parts[2], 255), a];
}

/** A number, or a percentage of `whole`. */
function percentOr(text: string, whole: number): number {
  const value = parseFloat(text);
  return text.trim().endsWith("%") ? (value / 100) * whole : value;
}

/** OKLCH to 8-bit sRGB, clipped to the gamut (the published OKLab matrices). */
function oklchToSrgb(lightness: number, chroma: number, hueDegrees: number): [number, number, number] {
  const hue = (hueDegrees * Math.PI) / 180;
  const a = chroma * Math.cos(hue);
  const b = chroma * Math.sin(hue);
  const l = (lightness + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (lightness - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (lightness - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const linear = [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ];
  return linear.map((channel) => {
    const clipped = Math.min(1, Math.max(0, channel));
    const encoded = clipped <= 0.0031308 ? 12.92 * clipped : 1.055 * clipped ** (1 / 2.4) - 0.055;
    return Math.round(encoded * 255);
  }) as [number, number, number];
}

/** `top` laid over `bottom`; the result is as opaque as the two together. */
export function over(top: Rgba, bottom: Rgba): Rgba {
  const alpha = top[3] + bottom[3] * (1 - top[3]);
  if (alpha === 0) return [0, 0, 0, 0];
  const channel = (index: 0 | 1 | 2) => (top[index] * top[3] + bottom[index] * bottom[3] * (1 - top[3])) / alpha;
  return [channel(0), channel(1), channel(2), alpha];
}

function luminance([red, green, blue]: Rgba): number {
  const linear = (channel: number) => {
    const value = channel / 255;
    return value <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

/**
 * The contrast of `foreground` drawn on `background`, from 1 to 21. A translucent foreground is
 * laid over the background first; a translucent background over white, the pages' canvas.
 */
export function contrastRatio(foreground: Rgba, background: Rgba): number {
  const behind = over(background, WHITE);
  const lighter = luminance(over(foreground, behind));
  const darker = luminance(behind);
  const [high, low] = lighter > darker ? [lighter, darker] : [darker, lighter];
  return (high + 0.05) / (low + 0.05);
}
