import { Download } from "lucide-react";
import { useState } from "react";
import { money } from "../../core/format";
import { customRangeInverted, reportHeading } from "../../core/reports/reportHeading";
import { REPORT_PRESETS, type ReportPreset } from "../../core/reports/reportPeriod";
import { barWidthPercent, summarizeReport, type CurrencyTotal, type ReportRow } from "../../core/reports/reportRows";
import { ROUNDING_MINUTES, ROUNDING_MODES, type RoundingMinutes, type RoundingMode, type SessionRounding } from "../../core/reports/rounding";
import { fieldLabel, primaryButton, textInput } from "../../ui/buttonStyles";
import { getCustomerVisual } from "../../ui/customerVisual";
import { EmptyNote, Panel, PanelToggle } from "../../ui/Panel";
import { CustomerAvatar } from "../../ui/CustomerAvatar";

export interface ReportsPanelProps {
  rows: readonly ReportRow[];
  currencyTotals: readonly CurrencyTotal[];
  selectedPreset: ReportPreset;
  isCustomRange: boolean;
  customStartDate: string;
  customEndDate: string;
  /** The range in force, start inclusive and end exclusive, as the heading names it. */
  rangeStart: string;
  rangeEnd: string;
  rounding: SessionRounding;
  onRoundingChange: (rounding: SessionRounding) => void;
  onPresetChange: (preset: ReportPreset) => void;
  onCustomRangeSelect: () => void;
  onCustomStartDateChange: (date: string) => void;
  onCustomEndDateChange: (date: string) => void;
  onExportCsv: () => void;
}

const periodButton =
  "rounded-lg border px-2.5 py-1.5 text-xs font-semibold transition-colors focus-visible:outline-2 focus-visible:outline-[#14735f] aria-pressed:border-[#14735f] aria-pressed:bg-[#14735f] aria-pressed:text-white border-slate-200 bg-white text-slate-600 hover:bg-slate-50";

/** Time and billable amounts of the chosen period by customer and currency, and the CSV export. */
export function ReportsPanel(props: ReportsPanelProps) {
  const { rows, currencyTotals, selectedPreset, isCustomRange } = props;
  const [reportsExpanded, setReportsExpanded] = useState(true);
  const [exportExpanded, setExportExpanded] = useState(true);
  const summary = summarizeReport(rows, currencyTotals);
  const heading = reportHeading(props, { start: props.rangeStart, end: props.rangeEnd });
  const inverted = customRangeInverted(props);
  const billableIn = new Map(summary.currencies.map(({ currency, billable }) => [currency, billable]));

  return (
    <div className="flex flex-col gap-3">
      <Panel>
        <h2 className="sr-only">Reports</h2>
        <PanelToggle
          label="Reports"
          title={
            <>
              {heading.title}
              {heading.dates && <span className="block truncate text-xs font-semibold text-slate-600">{heading.dates}</span>}
            </>
          }
          expanded={reportsExpanded}
          onToggle={() => setReportsExpanded(!reportsExpanded)}
        />
        {reportsExpanded && (
          // Four tiles in a row only where the panel itself is wide: amounts in two currencies need the room.
          <div className="@container flex flex-col gap-4 border-t border-slate-100 px-4 pt-3 pb-4">
            <div role="group" aria-label="Report period" className="grid grid-cols-2 gap-1.5 sm:grid-cols-3">
              {REPORT_PRESETS.map((preset) => (
                <button
                  key={preset.value}
                  type="button"
                  aria-pressed={!isCustomRange && preset.value === selectedPreset}
                  onClick={() => props.onPresetChange(preset.value)}
                  className={periodButton}
                >
                  {preset.label}
                </button>
              ))}
              <button type="button" aria-pressed={isCustomRange} onClick={props.onCustomRangeSelect} className={periodButton}>
                Custom
              </button>
            </div>
            {isCustomRange && (
              <div className="grid grid-cols-2 gap-3">
                <DateField label="Custom start" value={props.customStartDate} onChange={props.onCustomStartDateChange} />
                <DateField label="Custom end" value={props.customEndDate} onChange={props.onCustomEndDateChange} />
              </div>
            )}
            <RoundingField rounding={props.rounding} onChange={props.onRoundingChange} />
            <dl className="grid grid-cols-2 gap-2 @xl:grid-cols-4">
              <Tile label="Total time" value={`${money(summary.totalHours)}h`} />
              <Tile label="Billable" values={summary.currencies.map(({ currency, billable }) => [money(billable), currency])} />
              <Tile label="Rows" value={String(summary.rowCount)} />
              <Tile label="Avg. rate" values={summary.currencies.map(({ currency, averageRate }) => [money(averageRate), currency])} />
            </dl>
            {inverted ? (
              <p role="alert" className="rounded-xl border border-dashed border-[#b42318] px-3 py-4 text-center text-sm font-semibold text-[#b42318]">
                The custom range ends before it starts. Choose an end date on or after the start date.
              </p>
            ) : rows.length === 0 ? (
              <EmptyNote>No report rows for this period.</EmptyNote>
            ) : (
              <div className="flex flex-col gap-2">
                <h3 className="text-sm font-semibold text-[#17212b]">Time and billable by customer</h3>
                {/* The figures keep their width and the name gives way, so the table fits a phone without scrolling sideways. */}
                <div>
                  <table className="w-full table-fixed text-sm">
                    <thead className="text-left text-xs font-semibold text-slate-600">
                      <tr className="border-b border-slate-100">
                        <th scope="col" className="py-2 pr-2">Customer</th>
                        <th scope="col" className="w-[4.5rem] px-2 py-2">Currency</th>
                        <th scope="col" className="w-[3.75rem] px-2 py-2 text-right">Hours</th>
                        <th scope="col" className="w-[5rem] py-2 pl-2 text-right">Subtotal</th>
                      </tr>
                    </thead>
                    <tbody className="divide-y divide-slate-100">
                      {rows.map((row) => (
                        <ReportRowLine key={`${row.customerId}:${row.currency}`} row={row} billable={billableIn.get(row.currency) ?? 0} />
                      ))}
                    </tbody>
                  </table>
                </div>
              </div>
            )}
            <div className="flex flex-col gap-1.5">
              <h3 className="text-sm font-semibold text-[#17212b]">Currency totals</h3>
              {currencyTotals.length === 0 ? (
                <p className="text-sm text-slate-500">No totals available.</p>
              ) : (
                <ul className="divide-y divide-slate-100 rounded-xl border border-slate-200 text-sm">
                  {currencyTotals.map(({ currency, total }) => (
                    <li key={currency} className="flex items-center justify-between px-3 py-2">
                      <span className="font-semibold text-slate-600">{currency}</span>
                      <span className="font-semibold tabular-nums text-[#17212b]">{money(total)}</span>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          </div>
        )}
      </Panel>
      <Panel>
        <PanelToggle label="Export" expanded={exportExpanded} onToggle={() => setExportExpanded(!exportExpanded)} />
        {exportExpanded && (
          <div className="flex flex-wrap items-center justify-between gap-3 border-t border-slate-100 px-4 pt-3 pb-4">
            <p className="text-sm text-slate-600">Export this report as a CSV file.</p>
            <button type="button" onClick={props.onExportCsv} className={primaryButton}>
              <Download aria-hidden className="size-4" />
              Export CSV
            </button>
          </div>
        )}
      </Panel>
    </div>
  );
}

function DateField({ label, value, onChange }: { label: string; value: string; onChange: (date: string) => void }) {
  return (
    <label className="flex flex-col gap-1">
      <span className={fieldLabel}>{label}</span>
      <input type="date" value={value} onChange={(event) => onChange(event.target.value)} className={textInput} />
    </label>
  );
}

/** "Round each session" [mode] to [minutes]: changes the report's hours and amounts, never the sessions. */
function RoundingField({ rounding, onChange }: { rounding: SessionRounding; onChange: (rounding: SessionRounding) => void }) {
  return (
    <div role="group" aria-labelledby="report-rounding-label" className="flex flex-wrap items-center gap-2">
      <span id="report-rounding-label" className={fieldLabel}>
        Round each session
      </span>
      <select
        aria-label="Rounding"
        value={rounding.mode}
        onChange={(event) => onChange({ ...rounding, mode: event.target.value as RoundingMode })}
        className={`${textInput} w-auto py-1`}
      >
        {ROUNDING_MODES.map(({ value, label }) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
      <span className="text-xs text-slate-600">to</span>
      <select
        aria-label="Rounding increment"
        value={rounding.minutes}
        disabled={rounding.mode === "none"}
        onChange={(event) => onChange({ ...rounding, minutes: Number(event.target.value) as RoundingMinutes })}
        className={`${textInput} w-auto py-1`}
      >
        {ROUNDING_MINUTES.map((minutes) => (
          <option key={minutes} value={minutes}>
            {minutes} min
          </option>
        ))}
      </select>
    </div>
  );
}

/** A summary tile: one value, or one amount per currency (0.00 when there is none). */
function Tile({ label, value, values }: { label: string; value?: string; values?: (readonly [string, string])[] }) {
  const lines = values ?? [[value ?? "", ""] as const];
  return (
    <div className="flex min-w-0 flex-col rounded-xl bg-slate-50 px-3 py-2">
      <dt className="text-[0.7rem] font-semibold text-slate-600">{label}</dt>
      {(lines.length === 0 ? [["0.00", ""] as const] : lines).map(([amount, currency]) => (
        <dd key={currency} className="truncate text-lg font-semibold tabular-nums text-[#17212b]">
          {amount}
          {currency && <span className="text-[0.7rem] font-semibold text-slate-600"> {currency}</span>}
        </dd>
      ))}
    </div>
  );
}

function ReportRowLine({ row, billable }: { row: ReportRow; billable: number }) {
  const customer = { id: row.customerId, name: row.customerName };
  const visual = getCustomerVisual(customer);
  return (
    <tr>
      <td className="py-2 pr-2">
        <div className="flex min-w-0 items-center gap-2">
          <CustomerAvatar customer={customer} size="sm" />
          <span className="truncate font-medium text-[#17212b]">{row.customerName}</span>
        </div>
      </td>
      <td className="px-2 py-2 text-slate-600">{row.currency}</td>
      <td className="px-2 py-2 text-right tabular-nums">
        {money(row.hours)}
        <div className={`mt-1 h-1.5 rounded-full ${visual.trackClassName}`}>
          <div className={`h-full rounded-full ${visual.accentClassName}`} style={{ width: `${barWidthPercent(row.subtotal, billable)}%` }} />
        </div>
      </td>
      <td className="py-2 pl-2 text-right font-semibold tabular-nums text-[#17212b]">{money(row.subtotal)}</td>
    </tr>
  );
}
