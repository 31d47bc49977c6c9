/** Reading a CSV file of another tracker: quoted fields, `,` or `;`, an optional byte-order mark. */

/** A file larger than this is refused before it is read. */
export const MAX_IMPORT_BYTES = 20 * 1024 * 1024;
/** A file with more data rows than this is refused whole. */
export const MAX_IMPORT_ROWS = 50_000;

export interface CsvRecord {
  /** The file line the record starts on, counting the header as line 1. */
  line: number;
  fields: string[];
}

export interface CsvTable {
  delimiter: "," | ";";
  header: string[];
  records: CsvRecord[];
}

export class ImportFileError extends Error {}

/** The delimiter of the header line: `;` when it holds more of them than commas outside quotes. */
function headerDelimiter(text: string): "," | ";" {
  let commas = 0;
  let semicolons = 0;
  let quoted = false;
  for (const char of text) {
    if (char === '"') quoted = !quoted;
    else if (!quoted && (char === "\n" || char === "\r")) break;
    else if (!quoted && char === ",") commas++;
    else if (!quoted && char === ";") semicolons++;
  }
  return semicolons > commas ? ";" : ",";
}

/**
 * Splits the text into records (RFC 4180: quotes double inside quoted fields, which may hold
 * delimiters and line breaks). Blank lines are skipped. Refuses a file with more than `maxRows`
 * data records and a quoted field left open at the end.
 */
export function parseCsv(input: string, maxRows = MAX_IMPORT_ROWS): CsvTable {
  const text = input.startsWith("\uFEFF") ? input.slice(1) : input;
  const delimiter = headerDelimiter(text);
  const records: CsvRecord[] = [];
  let fields: string[] = [];
  let field = "";
  let quoted = false;
  let line = 1;
  let recordLine = 1;
  let fieldStarted = false;

  const endRecord = () => {
    if (fieldStarted || fields.length > 0 || field !== "") {
      fields.push(field);
      if (records.length > maxRows) throw new ImportFileError(`The file has more than ${maxRows.toLocaleString("en-US")} rows.`);
      records.push({ line: recordLine, fields });
    }
    fields = [];
    field = "";
    fieldStarted = false;
  };

  for (let index = 0; index < text.length; index++) {
    const char = text[index];
    if (quoted) {
      if (char === '"') {
        if (text[index + 1] === '"') {
          field += '"';
          index++;
        } else quoted = false;
      } else {
        if (char === "\n") line++;
        field += char;
      }
    } else if (char === '"' && field === "") {
      quoted = true;
      fieldStarted = true;
    } else if (char === delimiter) {
      fields.push(field);
      field = "";
      fieldStarted = true;
    } else if (char === "\n" || char === "\r") {
      if (char === "\r" && text[index + 1] === "\n") index++;
      endRecord();
      line++;
      recordLine = line;
    } else {
      field += char;
    }
  }
  if (quoted) throw new ImportFileError(`A quoted field starting on line ${recordLine} is never closed.`);
  endRecord();

  const [header, ...rows] = records;
  if (!header) throw new ImportFileError("The file is empty.");
  return { delimiter, header: header.fields.map((name) => name.trim()), records: rows };
}
