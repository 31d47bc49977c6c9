/** Conversions between instants and the values of date and date-time inputs, and the history's short form. */

const pad = (value: number, length = 2) => String(value).padStart(length, "0");

/**
 * The instant as a local date-time input value, such as 2025-03-01T09:05 or, when it has seconds,
 * 2025-03-01T09:05:07 (the shortest form, as browsers normalise it).
 */
export function isoToDatetimeLocal(instant: string): string {
  const date = new Date(instant);
  const seconds = date.getSeconds() === 0 ? "" : `:${pad(date.getSeconds())}`;
  return (
    `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}${seconds}`
  );
}

/**
 * An edited time: the original instant, to the millisecond, when the input still shows its second
 * (browsers write the same time in more than one form); else the input read as local time.
 */
export function editedInstant(value: string, original: string | null): string {
  const typed = datetimeLocalToIso(value);
  return original !== null && typed === datetimeLocalToIso(isoToDatetimeLocal(original)) ? original : typed;
}

/**
 * A date-time input value read as local time, as a UTC timestamp. A value that is not a date-time
 * comes back as it is, so validation refuses it instead of the conversion throwing.
 */
export function datetimeLocalToIso(value: string): string {
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?$/.test(value)) return value;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : date.toISOString();
}

/** The UTC calendar date of the instant, as a date input value. */
export function dateInputValue(date: Date): string {
  return date.toISOString().slice(0, 10);
}

/** Month/day hour:minute in local time, such as 3/1 09:05; with the year (3/1/2025 09:05) outside the current one. */
export function formatSessionTime(instant: string, now = new Date()): string {
  const date = new Date(instant);
  const year = date.getFullYear() === now.getFullYear() ? "" : `/${date.getFullYear()}`;
  return `${date.getMonth() + 1}/${date.getDate()}${year} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
