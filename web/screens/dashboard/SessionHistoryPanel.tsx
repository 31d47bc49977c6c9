import { Pencil, Trash2 } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { formatElapsed } from "../../core/format";
import type { Session } from "../../core/records";
import { UNKNOWN_CUSTOMER } from "../../core/reports/reportRows";
import { iconButton } from "../../ui/buttonStyles";
import { Badge, EmptyNote, Panel, PanelToggle } from "../../ui/Panel";
import { DeleteSessionPrompt } from "./DeleteSessionPrompt";
import { formatSessionTime } from "./sessionDates";
import { CustomerAvatar } from "../../ui/CustomerAvatar";

interface SessionHistoryPanelProps {
  /** The sessions to list (not deleted), newest start first. */
  sessions: readonly Session[];
  customerNames: ReadonlyMap<string, string>;
  /** The dashboard's clock, so running sessions' durations grow. */
  nowMs: number;
  onEdit: (session: Session) => void;
  onDelete: (session: Session) => void;
  /** Fills the column on wide screens. */
  className?: string;
}

// Rows drawn beyond the visible ones on each side, so a fast scroll shows no gap.
const OVERSCAN = 8;
// Until the first row is measured (a row of the wide layout); rows all share one height, every
// field being one truncated line.
const ESTIMATED_ROW_HEIGHT = 49;

// Columns only where the list itself is wide enough for them (not the window: the wide layout's
// middle column is narrow); narrower lists show each session as a small card.
const GRID = "@2xl:grid @2xl:grid-cols-[6.5rem_6.5rem_4rem_minmax(0,1fr)_minmax(0,1fr)_3.75rem] @2xl:items-center @2xl:gap-2";

/**
 * The session list. Only the rows in view are drawn, and the row of the latest delete prompt,
 * whose trash button the prompt sits beside and gives focus back to; so thousands of sessions
 * render and reload without long tasks, and the list still scrolls as one.
 */
export function SessionHistoryPanel({ sessions, customerNames, nowMs, onEdit, onDelete, className = "" }: SessionHistoryPanelProps) {
  const [expanded, setExpanded] = useState(true);
  const [prompt, setPrompt] = useState<{ sessionId: string; anchor: HTMLElement; open: boolean } | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const [rowHeight, setRowHeight] = useState(ESTIMATED_ROW_HEIGHT);
  const [view, setView] = useState({ top: 0, height: 800 });

  const nameOf = (session: Session) => customerNames.get(session.customerId) ?? UNKNOWN_CUSTOMER;
  const promptIndex = prompt ? sessions.findIndex((session) => session.id === prompt.sessionId) : -1;

  function updateView() {
    const scroller = scrollRef.current;
    const body = bodyRef.current;
    if (!scroller || !body) return;
    setView({ top: scroller.scrollTop - body.offsetTop, height: scroller.clientHeight });
  }

  // Measured after painting: reading layout while committing would force it into the render's task.
  useEffect(() => {
    const measured = (bodyRef.current?.firstElementChild as HTMLElement | null)?.offsetHeight;
    if (measured && measured !== rowHeight) setRowHeight(measured);
  });

  useEffect(() => {
    updateView();
    window.addEventListener("resize", updateView);
    return () => window.removeEventListener("resize", updateView);
  }, [expanded, sessions.length > 0]);

  const first = Math.max(0, Math.floor(view.top / rowHeight) - OVERSCAN);
  const last = Math.min(sessions.length, Math.ceil((view.top + view.height) / rowHeight) + OVERSCAN);
  const drawn = Array.from({ length: Math.max(0, last - first) }, (_, offset) => first + offset);
  if (promptIndex >= 0 && (promptIndex < first || promptIndex >= last)) drawn.push(promptIndex);

  const closePrompt = useCallback(() => setPrompt((current) => current && { ...current, open: false }), []);

  function toggleExpanded() {
    closePrompt();
    setExpanded(!expanded);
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

  const promptSession = promptIndex >= 0 ? sessions[promptIndex] : undefined;

  return (
    <Panel className={`flex min-h-0 flex-col ${className}`}>
      <PanelToggle
        label="History"
        title="Sessions"
        expanded={expanded}
        onToggle={toggleExpanded}
        badge={<Badge>{sessions.length} entries</Badge>}
      />
      {expanded &&
        (sessions.length === 0 ? (
          <div className="border-t border-slate-100 px-4 pt-3 pb-4">
            <EmptyNote>No sessions recorded.</EmptyNote>
          </div>
        ) : (
          <div
            ref={scrollRef}
            onScroll={updateView}
            role="table"
            aria-label="Sessions"
            aria-rowcount={sessions.length + 1}
            className="@container relative max-h-[30rem] min-h-0 overflow-y-auto border-t border-slate-100 xl:max-h-none xl:flex-1"
          >
            <div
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
            <div ref={bodyRef} role="rowgroup" className="relative" style={{ height: sessions.length * rowHeight }}>
              {drawn.map((index) => {
                const session = sessions[index];
                return (
                  <SessionRow
                    key={session.id}
                    session={session}
                    index={index}
                    top={index * rowHeight}
                    customerName={nameOf(session)}
                    nowMs={session.endedAt === null ? nowMs : 0}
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
            onDelete(promptSession);
          }}
        />
      )}
    </Panel>
  );
}

interface SessionRowProps {
  session: Session;
  index: number;
  top: number;
  customerName: string;
  /** Only for a running session; 0 otherwise, so finished rows do not re-render every second. */
  nowMs: number;
  onEdit: (session: Session) => void;
  onTogglePrompt: (session: Session, anchor: HTMLElement) => void;
}

const SessionRow = memo(function SessionRow({ session, index, top, customerName, nowMs, onEdit, onTogglePrompt }: SessionRowProps) {
  const endMs = session.endedAt === null ? nowMs : Date.parse(session.endedAt);
  const subject = session.description || customerName;
  return (
    <div
      role="row"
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
      <span role="cell" className={`col-span-2 row-start-3 truncate text-xs @2xl:col-auto @2xl:row-auto @2xl:text-sm ${session.description ? "text-slate-600" : "text-slate-400"}`}>
        {session.description || "No description"}
      </span>
      <span role="cell" className="col-start-2 row-start-1 flex justify-end gap-0.5 @2xl:col-auto @2xl:row-auto">
        <button type="button" aria-label={`Edit session ${subject}`} onClick={() => onEdit(session)} className={`${iconButton} size-7`}>
          <Pencil aria-hidden className="size-3.5" />
        </button>
        <button
          type="button"
          aria-label={`Delete session ${subject}`}
          onClick={(event) => onTogglePrompt(session, event.currentTarget)}
          className={`${iconButton} size-7 hover:bg-[#b42318]/10 hover:text-[#b42318]`}
        >
          <Trash2 aria-hidden className="size-3.5" />
        </button>
      </span>
    </div>
  );
});
