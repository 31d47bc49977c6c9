import { useMemo, useState, type ChangeEvent } from "react";
import {
  buildExport,
  EXPORT_MIME_TYPE,
  ExportFileError,
  exportFileName,
  MAX_EXPORT_BYTES,
  planRestore,
  readExport,
  type ReadExport,
  type RestorePlan,
} from "../../core/backup/dataExport";
import type { Customer, Session, TimerPreferences } from "../../core/records";
import { fieldLabel, primaryButton, secondaryButton } from "../../ui/buttonStyles";
import { Panel, PanelToggle } from "../../ui/Panel";
import { PreviewFigure } from "./PreviewFigure";
import { downloadCsv } from "../reports/downloadCsv";

/** Refused records listed in the preview; the rest are counted. */
const LISTED_REFUSALS = 50;

export interface DataPanelProps {
  ownerUserId: string;
  customers: readonly Customer[];
  sessions: readonly Session[];
  preferences: TimerPreferences;
  /** Writes and queues the plan (and the export's timer settings when asked), telling the progress. */
  onRestore: (plan: RestorePlan, withPreferences: boolean, onProgress: (written: number, total: number) => void) => Promise<number>;
}

type Stage =
  | { kind: "choose"; message: string | null; failed: boolean }
  | { kind: "preview"; fileName: string; read: ReadExport }
  | { kind: "writing"; written: number; total: number };

/** "Export all data" to one JSON file, and "Restore from export" with a preview before anything is written. */
export function DataPanel({ ownerUserId, customers, sessions, preferences, onRestore }: DataPanelProps) {
  const [expanded, setExpanded] = useState(false);
  const [stage, setStage] = useState<Stage>({ kind: "choose", message: null, failed: false });
  const [withPreferences, setWithPreferences] = useState(false);
  const read = stage.kind === "preview" ? stage.read : null;
  // The plan's new ids are drawn once per file, so the preview and the write agree.
  const plan = useMemo(() => read && planRestore(read.data, { ownerUserId, customers, sessions }), [read, ownerUserId, customers, sessions]);

  function exportAll() {
    const now = new Date();
    const data = buildExport(ownerUserId, { customers, sessions, preferences }, now.toISOString());
    downloadCsv(JSON.stringify(data), exportFileName(now), EXPORT_MIME_TYPE);
  }

  async function chooseFile(event: ChangeEvent<HTMLInputElement>) {
    const chosen = event.target.files?.[0];
    event.target.value = "";
    if (!chosen) return;
    setWithPreferences(false);
    if (chosen.size > MAX_EXPORT_BYTES) {
      setStage({ kind: "choose", message: `The file is larger than ${MAX_EXPORT_BYTES / (1024 * 1024)} MB.`, failed: true });
      return;
    }
    try {
      setStage({ kind: "preview", fileName: chosen.name, read: readExport(await chosen.text()) });
    } catch (error) {
      setStage({ kind: "choose", message: error instanceof ExportFileError ? error.message : "The file could not be read.", failed: true });
    }
  }

  async function confirm() {
    if (!plan) return;
    const total = plan.created.sessions.length + plan.replaced.sessions.length;
    setStage({ kind: "writing", written: 0, total });
    let written = 0;
    try {
      written = await onRestore(plan, withPreferences, (done) => {
        written = done;
        setStage({ kind: "writing", written: done, total });
      });
      setStage({ kind: "choose", message: `Restored ${written.toLocaleString()} of ${total.toLocaleString()} sessions.`, failed: false });
    } catch (error) {
      console.error("[restore] failed:", error);
      setStage({
        kind: "choose",
        failed: true,
        message: `The restore stopped after ${written} of ${total} sessions. Restore the file again to add the rest: what is already in is kept.`,
      });
    }
  }

  const changes = plan ? plan.created.customers.length + plan.created.sessions.length + plan.replaced.customers.length + plan.replaced.sessions.length : 0;
  const replacedCount = plan ? plan.replaced.customers.length + plan.replaced.sessions.length : 0;

  return (
    <Panel>
      <PanelToggle label="Your data" title="Export and restore" expanded={expanded} onToggle={() => setExpanded(!expanded)} />
      <div role="region" aria-label="Export and restore" hidden={!expanded} className="flex flex-col gap-3 border-t border-slate-100 px-4 pt-3 pb-4 text-sm text-[#17212b]">
        {stage.kind === "choose" && (
          <>
            <div className="flex flex-wrap items-center justify-between gap-2">
              <p className="text-slate-600">Every customer and session, archived and deleted ones too, and this device's settings.</p>
              <button type="button" className={secondaryButton} onClick={exportAll}>
                Export all data
              </button>
            </div>
            <label className="flex flex-col gap-1">
              <span className={fieldLabel}>Restore from export</span>
              <input type="file" accept=".json,application/json" onChange={(event) => void chooseFile(event)} className="text-sm" />
            </label>
            {stage.message && (
              <p role={stage.failed ? "alert" : "status"} className={`font-semibold ${stage.failed ? "text-[#b42318]" : "text-[#14735f]"}`}>
                {stage.message}
              </p>
            )}
          </>
        )}
        {stage.kind === "writing" && (
          <div role="status" className="flex flex-col gap-2">
            <progress aria-label="Restore progress" value={stage.written} max={Math.max(stage.total, 1)} className="w-full accent-[#14735f]" />
            <span>
              Restored {stage.written.toLocaleString()} of {stage.total.toLocaleString()} sessions...
            </span>
          </div>
        )}
        {stage.kind === "preview" && plan && read && (
          <div role="region" aria-label="Restore preview" className="flex flex-col gap-3">
            <p className="font-semibold">
              {stage.fileName} · exported {new Date(read.data.exportedAt).toLocaleString()}
            </p>
            <p className="text-slate-600">
              {plan.sameAccount
                ? "From this account: records merge by id, and the newer change of each wins."
                : "From another account: everything is added as new customers and sessions."}
            </p>
            <ul className="grid grid-cols-2 gap-2">
              <PreviewFigure value={plan.created.customers.length} label="new customers" />
              <PreviewFigure value={plan.created.sessions.length} label="new sessions" />
              <PreviewFigure value={replacedCount} label="newer in the export" />
              <PreviewFigure value={plan.kept} label="kept as on this device" />
            </ul>
            {replacedCount > 0 && (
              <p className="rounded-lg border border-amber-300 bg-amber-50 p-2">
                {replacedCount.toLocaleString()} records on this device will be replaced by the export's newer version.
              </p>
            )}
            {read.refused.length > 0 && (
              <details open className="rounded-lg border border-slate-200 p-2">
                <summary className="cursor-pointer font-semibold">Refused records</summary>
                <ul aria-label="Refused records" className="mt-1 flex max-h-48 flex-col gap-0.5 overflow-y-auto text-slate-700">
                  {read.refused.slice(0, LISTED_REFUSALS).map(({ place, reason }) => (
                    <li key={place}>
                      {place}: {reason}
                    </li>
                  ))}
                  {read.refused.length > LISTED_REFUSALS && <li className="text-slate-500">and {read.refused.length - LISTED_REFUSALS} more</li>}
                </ul>
              </details>
            )}
            <label className="flex items-center gap-2">
              <input type="checkbox" checked={withPreferences} onChange={(event) => setWithPreferences(event.target.checked)} />
              Also restore the timer settings of the export
            </label>
            <div className="flex flex-wrap gap-2">
              <button type="button" className={primaryButton} disabled={changes === 0 && !withPreferences} onClick={() => void confirm()}>
                Restore
              </button>
              <button type="button" className={secondaryButton} onClick={() => setStage({ kind: "choose", message: null, failed: false })}>
                Cancel
              </button>
            </div>
          </div>
        )}
      </div>
    </Panel>
  );
}
