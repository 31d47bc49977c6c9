// Lists sorted by a timestamp's text with the platform's locale-aware comparison. Every timestamp
// this program writes has one form (`toISOString`); between two texts of that form the locale-aware
// order is the plain code-unit order (same length, separators in the same places, digits in
// ascending order), which is several times cheaper over 20,000 records. A list holding any other
// form (a row from the cloud written elsewhere) goes through the collator as a whole.

const compareText = new Intl.Collator().compare;
const ISO_FORM = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

const compareCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** Sorts `items` in place (stable) by `text` of each, oldest first or newest first. */
export function sortByTimestampText<T>(items: T[], text: (item: T) => string, order: "ascending" | "descending"): T[] {
  const compare = items.every((item) => ISO_FORM.test(text(item))) ? compareCodeUnits : compareText;
  return order === "ascending"
    ? items.sort((a, b) => compare(text(a), text(b)))
    : items.sort((a, b) => compare(text(b), text(a)));
}
