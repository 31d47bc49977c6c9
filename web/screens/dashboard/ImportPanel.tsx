import { useMemo, useState, type ChangeEvent } from "react";
import { ImportFileError, MAX_IMPORT_BYTES } from "../../core/import/csvText";
import type { DateOrder } from "../../core/import/importFields";
import { planImport, readImportFile, type ImportFile, type RefusedRow, type SkippedRow } from "../../core/import/importPlan";
import { customerAnswerProblem, importRecords, type CustomerAnswer, type ImportRecords } from "../../core/import/importWrite";
import { deviceTimeZone } from "../../core/import/localTime";
import { TRACKER_NAMES } from "../../core/import/trackerFormats";
import type { Customer, Session } from "../../core/records";
import { fieldLabel, primaryButton, secondaryButton, textInput } from "../../ui/buttonStyles";
import { Panel, PanelToggle } from "../../ui/Panel";
import { PreviewFigure } from "./PreviewFigure";
import { formatSessionTime } from "./sessionDates";

/** Rows listed by line in the preview; the rest are counted. */
const LISTED_ROWS = 50;

export interface ImportPanelProps {
  ownerUserId: string;
  customers: readonly Customer[];
  sessions: readonly Session[];
  /** Writes and queues the records, telling the progress; answers how many sessions were written. */
  onWrite: (records: ImportRecords, onProgress: (written: number, total: number) => void) => Promise<number>;
  /** The time zone of the file's local times; the device's by default. */
  timeZone?: string;
}

type Stage =
  | { kind: "choose"; error: string | null }
  | { kind: "preview"; fileName: string; file: ImportFile }
  | { kind: "writing"; written: number; total: number }
  | { kind: "done"; message: string; failed: boolean };

interface PriceDraft {
  hourlyRate: string;
  currency: string;
}

const megabytes = MAX_IMPORT_BYTES / (1024 * 1024);

/** Reads another tracker's CSV report, previews what it would create, and writes it once confirmed. */
export function ImportPanel({ ownerUserId, customers, sessions, onWrite, timeZone = deviceTimeZone() }: ImportPanelProps) {
  const [expanded, setExpanded] = useState(false);
  const [stage, setStage] = useState<Stage>({ kind: "choose", error: null });
  const [dateOrder, setDateOrder] = useState<DateOrder | undefined>();
  const [prices, setPrices] = useState<Record<string, PriceDraft>>({});

  const file = stage.kind === "preview" ? stage.file : null;
  const preview = useMemo(
    () => file && planImport(file, { customers, sessions, timeZone, dateOrder }),
    [file, customers, sessions, timeZone, dateOrder],
  );

  const answers = new Map<string, CustomerAnswer>();
  const problems = new Map<string, string>();
  for (const plan of preview?.newCustomers ?? []) {
    const draft = prices[plan.name];
    const answer = {
      hourlyRate: draft ? (draft.hourlyRate.trim() === "" ? NaN : Number(draft.hourlyRate)) : (plan.hourlyRate ?? NaN),
      currency: (draft ? draft.currency : (plan.currency ?? "")).trim().toUpperCase(),
    };
    const problem = customerAnswerProblem(answer);
    if (problem) problems.set(plan.name, problem);
    answers.set(plan.name, answer);
  }

  async function chooseFile(event: ChangeEvent<HTMLInputElement>) {
    const chosen = event.target.files?.[0];
    event.target.value = "";
    if (!chosen) return;
    setDateOrder(undefined);
    setPrices({});
    if (chosen.size > MAX_IMPORT_BYTES) {
      setStage({ kind: "choose", error: `The file is larger than ${megabytes} MB.` });
      return;
    }
    try {
      setStage({ kind: "preview", fileName: chosen.name, file: readImportFile(await chosen.text()) });
    } catch (error) {
      setStage({ kind: "choose", error: error instanceof ImportFileError ? error.message : "The file could not be read." });
    }
  }

  async function confirm() {
    if (!preview) return;
    const records = importRecords(preview, { ownerUserId, existingCustomers: customers, answers });
    const total = records.sessions.length;
    setStage({ kind: "writing", written: 0, total });
    let written = 0;
    try {
      written = await onWrite(records, (done) => {
        written = done;
        setStage({ kind: "writing", written: done, total });
      });
      setStage({ kind: "done", message: `Imported ${plural(written, "session")}.`, failed: false });
    } catch (error) {
      console.error("[import] failed:", error);
      setStage({
        kind: "done",
        failed: true,
        message: `The import stopped after ${written} of ${plural(total, "session")}. Import the file again to add the rest: what is already in is skipped.`,
      });
    }
  }

  const cancel = () => setStage({ kind: "choose", error: null });
  const count = preview?.sessions.length ?? 0;
  const canConfirm = preview !== null && preview.dateOrder !== "unknown" && count > 0 && problems.size === 0;

  return (
    <Panel>
      <PanelToggle label="Import" title="Import time entries" expanded={expanded} onToggle={() => setExpanded(!expanded)} />
      <div role="region" aria-label="Import time entries" hidden={!expanded} className="flex flex-col gap-3 border-t border-slate-100 px-4 pt-3 pb-4 text-sm text-[#17212b]">
        {(stage.kind === "choose" || stage.kind === "done") && (
          <>
            <p className="text-slate-600">A detailed CSV report of Toggl Track, Clockify or Harvest. Nothing is saved before you confirm.</p>
            <label className="flex flex-col gap-1">
              <span className={fieldLabel}>CSV file</span>
              <input type="file" accept=".csv,text/csv" onChange={(event) => void chooseFile(event)} className="text-sm" />
            </label>
          </>
        )}
        {stage.kind === "choose" && stage.error && (
          <p role="alert" className="font-semibold text-[#b42318]">
            {stage.error}
          </p>
        )}
        {stage.kind === "done" && (
          <p role={stage.failed ? "alert" : "status"} className={`font-semibold ${stage.failed ? "text-[#b42318]" : "text-[#14735f]"}`}>
            {stage.message}
          </p>
        )}
        {stage.kind === "writing" && (
          <div role="status" className="flex flex-col gap-2">
            <progress aria-label="Import progress" value={stage.written} max={Math.max(stage.total, 1)} className="w-full accent-[#14735f]" />
            <span>
              Imported {stage.written} of {plural(stage.total, "session")}...
            </span>
          </div>
        )}
        {stage.kind === "preview" && preview && (
          <div role="region" aria-label="Import preview" className="flex flex-col gap-3">
            <p className="font-semibold">
              {TRACKER_NAMES[preview.format]} report · {stage.fileName}
            </p>
            {preview.dateOrder === "unknown" ? (
              <fieldset className="flex flex-col gap-1 rounded-xl border border-amber-300 bg-amber-50 p-3">
                <legend className="px-1 font-semibold">Every date in this file reads either way. Which comes first?</legend>
                {(
                  [
                    ["day-first", "Day first (31/12/2026)"],
                    ["month-first", "Month first (12/31/2026)"],
                  ] as const
                ).map(([order, label]) => (
                  <label key={order} className="flex items-center gap-2">
                    <input type="radio" name="import-date-order" checked={dateOrder === order} onChange={() => setDateOrder(order)} />
                    {label}
                  </label>
                ))}
              </fieldset>
            ) : (
              <>
                <ul className="grid grid-cols-2 gap-2">
                  <PreviewFigure value={count} label="sessions to create" />
                  <PreviewFigure value={preview.newCustomers.length} label="new customers" />
                  <PreviewFigure value={preview.duplicates.length} label="duplicates skipped" />
                  <PreviewFigure value={preview.refused.length} label="rows refused" />
                </ul>
                {preview.laidOut && (
                  <p className="rounded-lg bg-slate-50 p-2 text-slate-600">
                    The file has no start times: each day's entries start at 09:00 your time, one after another.
                  </p>
                )}
                {preview.newCustomers.length > 0 && (
                  <div className="flex flex-col gap-2">
                    {/* The fields' own labels name the customer; these say what each column holds. */}
                    <div className="grid grid-cols-[minmax(0,1fr)_6rem_4.5rem] items-end gap-2">
                      <span className={fieldLabel}>New customers</span>
                      <span aria-hidden="true" className={fieldLabel}>
                        Rate per hour
                      </span>
                      <span aria-hidden="true" className={fieldLabel}>
                        Currency
                      </span>
                    </div>
                    {preview.newCustomers.map((plan) => {
                      const answer = answers.get(plan.name)!;
                      const draft = prices[plan.name] ?? {
                        hourlyRate: Number.isNaN(answer.hourlyRate) ? "" : String(answer.hourlyRate),
                        currency: answer.currency,
                      };
                      const change = (fields: Partial<PriceDraft>) => setPrices((current) => ({ ...current, [plan.name]: { ...draft, ...fields } }));
                      const problem = problems.get(plan.name);
                      return (
                        <div key={plan.name} className="grid grid-cols-[minmax(0,1fr)_6rem_4.5rem] items-center gap-2">
                          <span className="truncate font-semibold">{plan.name}</span>
                          <input
                            aria-label={`Hourly rate for ${plan.name}`}
                            inputMode="decimal"
                            value={draft.hourlyRate}
                            onChange={(event) => change({ hourlyRate: event.target.value })}
                            className={textInput}
                          />
                          <input
                            aria-label={`Currency for ${plan.name}`}
                            maxLength={3}
                            value={draft.currency}
                            onChange={(event) => change({ currency: event.target.value })}
                            className={`${textInput} uppercase`}
                          />
                          {problem && <span className="col-span-3 text-xs font-semibold text-[#b42318]">{problem}</span>}
                        </div>
                      );
                    })}
                  </div>
                )}
                <RowList title="Duplicates, skipped" rows={preview.duplicates} describe={describeSkipped} />
                <RowList title="Refused rows" rows={preview.refused} describe={(row: RefusedRow) => row.reason} />
              </>
            )}
            <div className="flex flex-wrap gap-2">
              <button type="button" className={primaryButton} disabled={!canConfirm} onClick={() => void confirm()}>
                Import {plural(count, "session")}
              </button>
              <button type="button" className={secondaryButton} onClick={cancel}>
                Cancel
              </button>
            </div>
          </div>
        )}
      </div>
    </Panel>
  );
}

function plural(count: number, noun: string) {
  return `${count.toLocaleString()} ${noun}${count === 1 ? "" : "s"}`;
}


const describeSkipped = ({ customerName, startedAtMs, endedAtMs }: SkippedRow) =>
  `${customerName} · ${formatSessionTime(new Date(startedAtMs).toISOString())}–${formatSessionTime(new Date(endedAtMs).toISOString())}`;

function RowList<Row extends { line: number }>({ title, rows, describe }: { title: string; rows: readonly Row[]; describe: (row: Row) => string }) {
  if (rows.length === 0) return null;
  const rest = rows.length - LISTED_ROWS;
  return (
    <details open className="rounded-lg border border-slate-200 p-2">
      <summary className="cursor-pointer font-semibold">{title}</summary>
      <ul aria-label={title} className="mt-1 flex max-h-48 flex-col gap-0.5 overflow-y-auto text-slate-700">
        {rows.slice(0, LISTED_ROWS).map((row) => (
          <li key={row.line}>
            Line {row.line}: {describe(row)}
          </li>
        ))}
        {rest > 0 && <li className="text-slate-500">and {rest.toLocaleString()} more</li>}
      </ul>
    </details>
  );
}
