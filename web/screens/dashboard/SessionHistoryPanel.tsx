import { Pencil, Play, Trash2 } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { formatElapsed } from "../../core/format";
import type { Session, TimerState } from "../../core/records";
import { UNKNOWN_CUSTOMER } from "../../core/reports/reportRows";
import { historyLoadingNote } from "../../core/sync/firstPull";
import type { PullProgress } from "../../core/sync/syncController";
import { formatTotals, groupTimesheet, jumpIndex, liveTotals, localDayStart, neighbourSession, timerCounts, type TimesheetItem, type Totals } from "../../core/timesheet";
import { fieldLabel, iconButton, textInput } from "../../ui/buttonStyles";
import { CustomerAvatar } from "../../ui/CustomerAvatar";
import { IconButton } from "../../ui/IconButton";
import { Badge, EmptyNote, Panel, PanelToggle } from "../../ui/Panel";
import { DeleteSessionPrompt } from "./DeleteSessionPrompt";
import { formatSessionTime } from "./sessionDates";

interface SessionHistoryPanelProps {
  /** The sessions to list (not deleted), newest start first. */
  sessions: readonly Session[];
  customerNames: ReadonlyMap<string, string>;
  /** While it runs or is paused, its time counts in today's total. */
  timer: TimerState;
  /** The dashboard's clock: each second while something counts up to now, else local midnight. */
  nowMs: number;
  onEdit: (session: Session) => void;
  onDelete: (session: Session) => void;
  /** Starts the timer on the session's customer with its description. */
  onContinue: (session: Session) => void;
  /** Customers a session can be continued on (the active ones). */
  continuable: ReadonlySet<string>;
  /** A new device's first pull has not brought the records yet. */
  loading?: boolean;
  /** How far that pull has read the sessions. */
  pullProgress?: PullProgress | null;
  /** Fills the column on wide screens. */
  className?: string;
}

// Items drawn beyond the visible ones on each side, so a fast scroll shows no gap.
const OVERSCAN = 8;
type ItemKind = TimesheetItem["kind"];
const KINDS: readonly ItemKind[] = ["week", "day", "session"];
// Until the first item of each kind is measured (a session row of the wide layout); items of one
// kind all share one height, every field being one truncated line.
const ESTIMATED_HEIGHTS: Record<ItemKind, number> = { week: 32, day: 36, session: 49 };

// Columns only where the list itself is wide enough for them (not the window: the wide layout's
// middle column is narrow); narrower lists show each session as a small card.
const GRID = "@2xl:grid @2xl:grid-cols-[6.5rem_6.5rem_4rem_minmax(0,1fr)_minmax(0,1fr)_5.5rem] @2xl:items-center @2xl:gap-2";

const ALL_CUSTOMERS = "";
const compareNames = new Intl.Collator().compare;

/** The index of the last offset at or before `position` (offsets ascending, starting at 0). */
function itemAt(offsets: readonly number[], position: number): number {
  let low = 0;
  let high = offsets.length - 2;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (offsets[middle] <= position) low = middle;
    else high = middle - 1;
  }
  return Math.max(0, low);
}

/**
 * The session list as a timesheet: weeks and local days with their totals, a customer filter and
 * a jump to a date. Only the items in view are drawn, and the row of the latest delete prompt,
 * whose trash button the prompt sits beside and gives focus back to; so thousands of sessions
 * render and reload without long tasks, and the list still scrolls as one.
 */
export function SessionHistoryPanel({ sessions, customerNames, timer, nowMs, onEdit, onDelete, onContinue, continuable, loading = false, pullProgress = null, className = "" }: SessionHistoryPanelProps) {
  const [expanded, setExpanded] = useState(true);
  const [prompt, setPrompt] = useState<{ sessionId: string; anchor: HTMLElement; open: boolean } | null>(null);
  const [customerFilter, setCustomerFilter] = useState(ALL_CUSTOMERS);
  const [jumpDate, setJumpDate] = useState("");
  const scrollRef = useRef<HTMLDivElement>(null);
  const headerRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const toggleRef = useRef<HTMLButtonElement>(null);
  const [heights, setHeights] = useState(ESTIMATED_HEIGHTS);
  const [view, setView] = useState({ top: 0, height: 800 });

  const nameOf = (session: Session) => customerNames.get(session.customerId) ?? UNKNOWN_CUSTOMER;

  // Grouped again only when the sessions, the filter or the day change; each second moves no more
  // than the totals of the headings that count up to now.
  const filter = customerFilter || null;
  const todayStart = localDayStart(nowMs);
  const timerDay = timerCounts(timer, filter) ? todayStart : null;
  const sheet = useMemo(() => groupTimesheet(sessions, { timerDay, customerId: filter }), [sessions, timerDay, filter]);
  const { items } = sheet;
  const live = useMemo(() => liveTotals(sheet, timer, nowMs), [sheet, timer, nowMs]);
  const offsets = useMemo(() => {
    const tops = [0];
    for (const item of items) tops.push(tops[tops.length - 1] + heights[item.kind]);
    return tops;
  }, [items, heights]);
  const listedCount = useMemo(() => items.reduce((count, item) => count + (item.kind === "session" ? 1 : 0), 0), [items]);
  const filterOptions = useMemo(() => {
    const ids = new Set(sessions.map((session) => session.customerId));
    return [...ids].map((id) => ({ id, name: customerNames.get(id) ?? UNKNOWN_CUSTOMER })).sort((a, b) => compareNames(a.name, b.name));
  }, [sessions, customerNames]);
  const currentYear = new Date(nowMs).getFullYear();
  const dayFormat = useMemo(() => dateFormatter(currentYear), [currentYear]);

  const promptIndex = prompt ? items.findIndex((item) => item.kind === "session" && item.session.id === prompt.sessionId) : -1;

  function updateView() {
    const scroller = scrollRef.current;
    const body = bodyRef.current;
    if (!scroller || !body) return;
    setView({ top: scroller.scrollTop - body.offsetTop, height: scroller.clientHeight });
  }

  // Measured after painting: reading layout while committing would force it into the render's task.
  useEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    let changed = false;
    const measured = { ...heights };
    for (const kind of KINDS) {
      const height = body.querySelector<HTMLElement>(`:scope > [data-kind="${kind}"]`)?.offsetHeight;
      if (height && height !== measured[kind]) (measured[kind] = height), (changed = true);
    }
    if (changed) setHeights(measured);
  });

  useEffect(() => {
    updateView();
    window.addEventListener("resize", updateView);
    return () => window.removeEventListener("resize", updateView);
  }, [expanded, items.length > 0]);

  const first = Math.max(0, itemAt(offsets, view.top) - OVERSCAN);
  const last = Math.min(items.length, itemAt(offsets, view.top + view.height) + 1 + OVERSCAN);
  const drawn = Array.from({ length: Math.max(0, last - first) }, (_, offset) => first + offset);
  if (promptIndex >= 0 && (promptIndex < first || promptIndex >= last)) drawn.push(promptIndex);

  const closePrompt = useCallback(() => setPrompt((current) => current && { ...current, open: false }), []);

  function toggleExpanded() {
    closePrompt();
    setExpanded(!expanded);
  }

  /** Scrolls the chosen day's heading (or the nearest earlier day's) to the top of the list. */
  function jumpTo(dateValue: string) {
    setJumpDate(dateValue);
    const index = jumpIndex(items, dateValue);
    const scroller = scrollRef.current;
    if (index < 0 || !scroller || !bodyRef.current) return;
    // Below the sticky column header, where the wide layout shows one.
    scroller.scrollTop = bodyRef.current.offsetTop - (headerRef.current?.offsetHeight ?? 0) + offsets[index];
    updateView();
  }

  // Stable, so rows that did not change skip rendering.
  const togglePrompt = useCallback((session: Session, anchor: HTMLElement) => {
    setPrompt((current) => ({ sessionId: session.id, anchor, open: !(current?.open && current.sessionId === session.id) }));
  }, []);
  const edit = useCallback(
    (session: Session) => {
      closePrompt();
      onEdit(session);
    },
    [closePrompt, onEdit],
  );

  /**
   * The row that moves into a deleted one's place takes the focus its prompt leaves, on the same
   * action, so the list can be worked through from the keyboard; with no row left, the list's toggle.
   */
  function focusAfterDelete(session: Session) {
    const neighbour = neighbourSession(items, session.id);
    const row = neighbour && [...(bodyRef.current?.querySelectorAll<HTMLElement>("[data-session-id]") ?? [])].find((element) => element.dataset.sessionId === neighbour.id);
    (row?.querySelector<HTMLElement>("[data-action=delete]") ?? toggleRef.current)?.focus();
  }

  const promptItem = promptIndex >= 0 ? items[promptIndex] : undefined;
  const promptSession = promptItem?.kind === "session" ? promptItem.session : undefined;

  return (
    <Panel className={`flex min-h-0 flex-col ${className}`}>
      <PanelToggle
        ref={toggleRef}
        label="History"
        title="Sessions"
        expanded={expanded}
        onToggle={toggleExpanded}
        badge={!loading && <Badge>{listedCount} entries</Badge>}
      />
      {expanded && sessions.length > 0 && (
        <div className="flex flex-wrap items-end gap-2 border-t border-slate-100 px-4 py-2">
          <label className="flex min-w-[10rem] flex-1 flex-col gap-1">
            <span className={fieldLabel}>Filter by customer</span>
            <select value={customerFilter} onChange={(event) => setCustomerFilter(event.target.value)} className={`${textInput} py-1.5`}>
              <option value={ALL_CUSTOMERS}>All customers</option>
              {filterOptions.map(({ id, name }) => (
                <option key={id} value={id}>
                  {name}
                </option>
              ))}
            </select>
          </label>
          <label className="flex w-[10.5rem] flex-col gap-1">
            <span className={fieldLabel}>Jump to date</span>
            <input type="date" value={jumpDate} onChange={(event) => jumpTo(event.target.value)} className={`${textInput} py-1.5`} />
          </label>
        </div>
      )}
      {expanded &&
        (sessions.length === 0 || items.length === 0 ? (
          <div className="border-t border-slate-100 px-4 pt-3 pb-4">
            <EmptyNote>{loading ? historyLoadingNote(pullProgress) : sessions.length === 0 ? "No sessions recorded." : "No sessions for this customer."}</EmptyNote>
          </div>
        ) : (
          <div
            ref={scrollRef}
            onScroll={updateView}
            role="table"
            aria-label="Sessions"
            aria-rowcount={items.length + 1}
            className="@container relative max-h-[30rem] min-h-0 overflow-y-auto border-t border-slate-100 xl:max-h-none xl:flex-1"
          >
            <div
              ref={headerRef}
              role="row"
              aria-rowindex={1}
              className={`sticky top-0 z-10 hidden border-b border-slate-200 bg-slate-50 px-4 py-2 text-xs font-semibold text-slate-500 ${GRID}`}
            >
              {["Started", "Ended", "Duration", "Customer", "Description"].map((column) => (
                <span key={column} role="columnheader">
                  {column}
                </span>
              ))}
              <span role="columnheader" className="text-right">
                Actions
              </span>
            </div>
            <div ref={bodyRef} role="rowgroup" className="relative" style={{ height: offsets[items.length] }}>
              {drawn.map((index) => {
                const item = items[index];
                if (item.kind !== "session") {
                  return (
                    <TotalsRow
                      key={item.key}
                      kind={item.kind}
                      index={index}
                      top={offsets[index]}
                      label={item.kind === "week" ? dayFormat.week(item.startMs) : dayFormat.day(item.startMs)}
                      isToday={item.kind === "day" && item.startMs === todayStart}
                      totals={live.get(index) ?? item.totals}
                    />
                  );
                }
                const { session } = item;
                return (
                  <SessionRow
                    key={item.key}
                    session={session}
                    index={index}
                    top={offsets[index]}
                    customerName={nameOf(session)}
                    nowMs={session.endedAt === null ? nowMs : 0}
                    canContinue={continuable.has(session.customerId)}
                    onContinue={onContinue}
                    onEdit={edit}
                    onTogglePrompt={togglePrompt}
                  />
                );
              })}
            </div>
          </div>
        ))}
      {expanded && prompt?.open && promptSession && (
        <DeleteSessionPrompt
          anchor={prompt.anchor}
          customerName={nameOf(promptSession)}
          startLabel={formatSessionTime(promptSession.startedAt)}
          onCancel={closePrompt}
          onConfirm={() => {
            closePrompt();
            focusAfterDelete(promptSession);
            onDelete(promptSession);
          }}
        />
      )}
    </Panel>
  );
}

/** Day and week names in the runtime's locale, with the year only where a day lies outside the current one. */
function dateFormatter(currentYear: number) {
  const formats = new Map<string, Intl.DateTimeFormat>();
  const format = (weekday: boolean, year: boolean) => {
    const key = `${weekday}:${year}`;
    let made = formats.get(key);
    if (!made) {
      made = new Intl.DateTimeFormat(undefined, { weekday: weekday ? "short" : undefined, day: "numeric", month: "short", year: year ? "numeric" : undefined });
      formats.set(key, made);
    }
    return made;
  };
  const otherYear = (ms: number) => new Date(ms).getFullYear() !== currentYear;
  return {
    day: (ms: number) => format(true, otherYear(ms)).format(ms),
    week: (mondayMs: number) => {
      const sunday = new Date(mondayMs);
      sunday.setDate(sunday.getDate() + 6);
      return `Week ${format(false, otherYear(mondayMs) || otherYear(sunday.getTime())).formatRange(mondayMs, sunday.getTime())}`;
    },
  };
}

interface TotalsRowProps {
  kind: "week" | "day";
  index: number;
  top: number;
  label: string;
  isToday: boolean;
  totals: Totals;
}

const TotalsRow = memo(function TotalsRow({ kind, index, top, label, isToday, totals }: TotalsRowProps) {
  const style = kind === "week" ? "h-8 bg-slate-100 text-xs text-slate-600" : "h-9 border-b border-slate-200 bg-slate-50 text-sm text-[#17212b]";
  return (
    <div role="row" data-kind={kind} aria-rowindex={index + 2} style={{ top }} className={`absolute inset-x-0 flex items-center px-4 ${style}`}>
      <span role="rowheader" className="flex min-w-0 flex-1 items-center justify-between gap-3 font-semibold">
        <span className="flex min-w-0 items-center gap-2 truncate">
          {label}
          {isToday && <Badge className="bg-[#14735f]/10 text-[#0f5e4e]">Today</Badge>}
        </span>
        <span className="truncate text-right tabular-nums">{formatTotals(totals)}</span>
      </span>
    </div>
  );
});

interface SessionRowProps {
  session: Session;
  index: number;
  top: number;
  customerName: string;
  /** Only for a running session; 0 otherwise, so finished rows do not re-render every second. */
  nowMs: number;
  canContinue: boolean;
  onContinue: (session: Session) => void;
  onEdit: (session: Session) => void;
  onTogglePrompt: (session: Session, anchor: HTMLElement) => void;
}

const SessionRow = memo(function SessionRow({ session, index, top, customerName, nowMs, canContinue, onContinue, onEdit, onTogglePrompt }: SessionRowProps) {
  const endMs = session.endedAt === null ? nowMs : Date.parse(session.endedAt);
  const subject = session.description || customerName;
  return (
    <div
      role="row"
      data-kind="session"
      data-session-id={session.id}
      aria-rowindex={index + 2}
      style={{ top }}
      className={`absolute inset-x-0 grid grid-cols-[minmax(0,1fr)_auto] gap-x-3 border-b border-slate-100 px-4 py-2.5 text-sm text-[#17212b] ${GRID}`}
    >
      <span role="cell" className="col-start-1 row-start-2 truncate text-xs text-slate-500 @2xl:col-auto @2xl:row-auto @2xl:text-[#17212b]">
        <span className="tabular-nums">{formatSessionTime(session.startedAt)}</span>
        <span className="@2xl:hidden"> – {session.endedAt === null ? "Running" : formatSessionTime(session.endedAt)}</span>
      </span>
      <span role="cell" className="hidden truncate text-xs tabular-nums @2xl:block">
        {session.endedAt === null ? <span className="font-semibold text-[#14735f]">Running</span> : formatSessionTime(session.endedAt)}
      </span>
      <span role="cell" className="col-start-2 row-start-2 truncate text-right text-xs tabular-nums text-slate-500 @2xl:col-auto @2xl:row-auto @2xl:text-left @2xl:text-[#17212b]">
        <span className="@2xl:sr-only">Duration: </span>
        {formatElapsed(endMs - Date.parse(session.startedAt))}
      </span>
      <span role="cell" className="col-start-1 row-start-1 flex min-w-0 items-center gap-2 @2xl:col-auto @2xl:row-auto">
        <CustomerAvatar customer={{ id: session.customerId, name: customerName }} size="sm" />
        <span className="truncate font-medium">{customerName}</span>
      </span>
      <span role="cell" className={`col-span-2 row-start-3 truncate text-xs @2xl:col-auto @2xl:row-auto @2xl:text-sm ${session.description ? "text-slate-600" : "text-slate-500"}`}>
        {session.description || "No description"}
      </span>
      <span role="cell" className="col-start-2 row-start-1 flex justify-end gap-0.5 @2xl:col-auto @2xl:row-auto">
        {canContinue && (
          <IconButton label={`Continue ${subject}`} onClick={() => onContinue(session)} className={`${iconButton} size-7 hover:text-[#14735f]`}>
            <Play aria-hidden className="size-3.5" />
          </IconButton>
        )}
        <IconButton label={`Edit session ${subject}`} onClick={() => onEdit(session)} className={`${iconButton} size-7`}>
          <Pencil aria-hidden className="size-3.5" />
        </IconButton>
        <IconButton
          label={`Delete session ${subject}`}
          data-action="delete"
          onClick={(event) => onTogglePrompt(session, event.currentTarget)}
          className={`${iconButton} size-7 hover:bg-[#b42318]/10 hover:text-[#b42318]`}
        >
          <Trash2 aria-hidden className="size-3.5" />
        </IconButton>
      </span>
    </div>
  );
});
