/** Wall-clock times of a time zone read as instants, with the zone's daylight-saving rules. */

export interface WallTime {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

/** The device's own time zone. */
export function deviceTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

const formatters = new Map<string, Intl.DateTimeFormat>();

function zoneFormatter(timeZone: string): Intl.DateTimeFormat {
  let formatter = formatters.get(timeZone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat("en-US", {
      timeZone,
      hourCycle: "h23",
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
      second: "numeric",
    });
    formatters.set(timeZone, formatter);
  }
  return formatter;
}

/** How far the zone's wall clock is ahead of UTC at the instant, in ms. */
function zoneOffsetMs(timeZone: string, instantMs: number): number {
  const parts: Record<string, number> = {};
  for (const part of zoneFormatter(timeZone).formatToParts(instantMs)) {
    if (part.type !== "literal") parts[part.type] = Number(part.value);
  }
  const wall = Date.UTC(parts.year, parts.month - 1, parts.day, parts.hour, parts.minute, parts.second);
  return wall - (instantMs - (((instantMs % 1000) + 1000) % 1000));
}

/**
 * The instant at which the zone's clocks show the wall time. A time skipped by a daylight-saving
 * change reads as if the clocks had not yet moved (02:30 on a spring-forward night becomes 03:30);
 * a time that occurs twice reads as its first occurrence.
 */
export function wallTimeToInstant(wall: WallTime, timeZone: string): number {
  const asUtc = Date.UTC(wall.year, wall.month - 1, wall.day, wall.hour, wall.minute, wall.second);
  const steady = steadyDayOffset(timeZone, Math.floor(asUtc / DAY_MS));
  if (steady !== null) return asUtc - steady;
  // Zones change their offset on whole quarter hours at the earliest, so one lookup serves each
  // quarter hour of wall time: an import reads thousands of times on the same few days.
  const slot = `${timeZone} ${Math.floor(asUtc / QUARTER_HOUR_MS)}`;
  let offset = offsetsBySlot.get(slot);
  if (offset === undefined) {
    offset = asUtc - wallSlotToInstant(asUtc, timeZone);
    if (offsetsBySlot.size >= MAX_CACHED_SLOTS) offsetsBySlot.clear();
    offsetsBySlot.set(slot, offset);
  }
  return asUtc - offset;
}

const QUARTER_HOUR_MS = 15 * 60_000;
const DAY_MS = 86_400_000;
const MAX_CACHED_SLOTS = 100_000;
const offsetsBySlot = new Map<string, number>();
const midnightOffsets = new Map<string, Map<number, number>>();

/** The zone's offset at the UTC midnight that begins the day (days counted from 1970-01-01). */
function midnightOffset(timeZone: string, day: number): number {
  let offsets = midnightOffsets.get(timeZone);
  if (!offsets || offsets.size >= MAX_CACHED_SLOTS) midnightOffsets.set(timeZone, (offsets = new Map()));
  let offset = offsets.get(day);
  if (offset === undefined) offsets.set(day, (offset = zoneOffsetMs(timeZone, day * DAY_MS)));
  return offset;
}

/**
 * The one offset with which every wall time of the day reads, or null when the zone may change its
 * offset near it. Offsets lie within 14 hours of UTC, so each wall time of the day falls between
 * the UTC midnights that begin the day before and the day after next; the offset holds throughout
 * when it is the same at those and the two midnights between (zones change offset months apart,
 * never there and back within a day). One read of the zone's clock per day of the file, where the
 * quarter-hour lookup below takes three or four per time.
 */
function steadyDayOffset(timeZone: string, day: number): number | null {
  const offset = midnightOffset(timeZone, day - 1);
  for (let next = day; next <= day + 2; next++) if (midnightOffset(timeZone, next) !== offset) return null;
  return offset;
}

function wallSlotToInstant(asUtc: number, timeZone: string): number {
  const offsetBefore = zoneOffsetMs(timeZone, asUtc - 86_400_000);
  const offsetAfter = zoneOffsetMs(timeZone, asUtc + 86_400_000);
  // Try the earlier of the day's offsets first (the larger one), so a repeated hour reads as its first pass.
  const candidates = offsetBefore >= offsetAfter ? [offsetBefore, offsetAfter] : [offsetAfter, offsetBefore];
  for (const offset of candidates) {
    const instant = asUtc - offset;
    if (zoneOffsetMs(timeZone, instant) === offset) return instant;
  }
  // In a gap: the clocks show this time under neither offset; keep the offset from before the change.
  return asUtc - offsetBefore;
}

/** The zone's calendar day and time at an instant. */
export function instantToWallTime(instantMs: number, timeZone: string): WallTime {
  const shifted = new Date(instantMs + zoneOffsetMs(timeZone, instantMs));
  return {
    year: shifted.getUTCFullYear(),
    month: shifted.getUTCMonth() + 1,
    day: shifted.getUTCDate(),
    hour: shifted.getUTCHours(),
    minute: shifted.getUTCMinutes(),
    second: shifted.getUTCSeconds(),
  };
}
