/** The detailed time exports of Toggl Track, Clockify and Harvest, told apart by their headers. */

import { ImportFileError, type CsvTable } from "./csvText";

export type TrackerFormat = "toggl" | "clockify" | "harvest";

export const TRACKER_NAMES: Record<TrackerFormat, string> = {
  toggl: "Toggl Track",
  clockify: "Clockify",
  harvest: "Harvest",
};

/** One data row as the file wrote it, before its dates are read. */
export interface ImportRow {
  line: number;
  client: string;
  project: string;
  description: string;
  startDate: string;
  /** Empty when the file has no start times (Harvest). */
  startTime: string;
  endDate: string;
  endTime: string;
  /** The row's hours as written, for files that give hours instead of an end. */
  hours: string;
  rate: string;
  amount: string;
  /** The currency of the row, from its own column or the header. */
  currency: string;
}

type Column = Exclude<keyof ImportRow, "line" | "currency">;

interface FormatLayout {
  /** Lower-case header names every file of the format has. */
  required: readonly string[];
  columns: Partial<Record<Column, string>>;
  /** A header such as "Amount (EUR)" whose parenthesised code is the file's currency. */
  currencyHeader?: { column: "rate" | "amount"; prefix: string };
  currencyColumn?: string;
}

const LAYOUTS: Record<TrackerFormat, FormatLayout> = {
  clockify: {
    required: ["project", "client", "description", "start date", "start time", "end date", "end time", "duration (decimal)"],
    columns: {
      client: "client",
      project: "project",
      description: "description",
      startDate: "start date",
      startTime: "start time",
      endDate: "end date",
      endTime: "end time",
      hours: "duration (decimal)",
    },
    currencyHeader: { column: "rate", prefix: "billable rate" },
  },
  toggl: {
    required: ["client", "project", "description", "start date", "start time", "end date", "end time", "duration"],
    columns: {
      client: "client",
      project: "project",
      description: "description",
      startDate: "start date",
      startTime: "start time",
      endDate: "end date",
      endTime: "end time",
      hours: "duration",
    },
    currencyHeader: { column: "amount", prefix: "amount" },
  },
  harvest: {
    required: ["date", "client", "project", "notes", "hours"],
    columns: { client: "client", project: "project", description: "notes", startDate: "date", hours: "hours", rate: "billable rate" },
    currencyColumn: "currency",
  },
};

const RECOGNITION_ORDER: readonly TrackerFormat[] = ["clockify", "toggl", "harvest"];

const CURRENCY_IN_HEADER = /^(.*?)\s*\(\s*([a-z]{3})\s*\)$/i;

export interface RecognisedFile {
  format: TrackerFormat;
  rows: ImportRow[];
}

/** Recognises the file's tracker by its header (any order and case) and reads its rows by name. */
export function readTrackerRows(table: CsvTable): RecognisedFile {
  const names = table.header.map((name) => name.toLowerCase());
  const format = RECOGNITION_ORDER.find((candidate) => LAYOUTS[candidate].required.every((name) => names.includes(name)));
  if (!format) {
    throw new ImportFileError(
      "This file is not a detailed time report of Toggl Track, Clockify or Harvest: its first line does not name their columns.",
    );
  }
  const layout = LAYOUTS[format];
  const indexOf = (name: string | undefined) => (name === undefined ? -1 : names.indexOf(name));
  const columns = Object.entries(layout.columns).map(([key, name]) => [key as Column, indexOf(name)] as const);

  let headerCurrency = "";
  if (layout.currencyHeader) {
    const { column, prefix } = layout.currencyHeader;
    const index = names.findIndex((name) => CURRENCY_IN_HEADER.exec(name)?.[1] === prefix);
    if (index >= 0) {
      columns.push([column, index]);
      headerCurrency = CURRENCY_IN_HEADER.exec(table.header[index])![2].toUpperCase();
    }
  }
  const currencyIndex = indexOf(layout.currencyColumn);

  const rows: ImportRow[] = [];
  for (const { line, fields } of table.records) {
    if (fields.every((field) => field.trim() === "")) continue;
    const row: ImportRow = {
      line,
      client: "",
      project: "",
      description: "",
      startDate: "",
      startTime: "",
      endDate: "",
      endTime: "",
      hours: "",
      rate: "",
      amount: "",
      currency: currencyIndex >= 0 ? currencyCode(fields[currencyIndex] ?? "") : headerCurrency,
    };
    for (const [key, index] of columns) if (index >= 0) row[key] = (fields[index] ?? "").trim();
    rows.push(row);
  }
  return { format, rows };
}

/** "EUR", or the code at the end of a name such as "Euro - EUR". */
function currencyCode(text: string): string {
  const code = /(?:^|[^A-Za-z])([A-Za-z]{3})\s*$/.exec(text.trim());
  return code ? code[1].toUpperCase() : "";
}
