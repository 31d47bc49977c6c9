import { memo, startTransition, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { pageRouter } from "../../core/auth/pageRouter";
import { signOutCurrentSession } from "../../core/auth/signOut";
import { activeCustomers, customersMatching, lastUsedCustomer } from "../../core/customers/customerList";
import { buildCsv, csvFileName } from "../../core/reports/csvExport";
import { reportRange, type ReportPeriod, type ReportPreset } from "../../core/reports/reportPeriod";
import { buildCurrencyTotals, buildReportRows } from "../../core/reports/reportRows";
import { roundingFrom, type SessionRounding } from "../../core/reports/rounding";
import type { CustomerFormValues, OverlapGuard, SessionFormValues, SessionSubmitResult, UndoableChange } from "../../core/recordMutations";
import { changeMessages, savedMessage, undoMessage } from "../../core/feedback";
import type { Overlap } from "../../core/sessionOverlap";
import type { Customer, Session, TimerPreferencesChange } from "../../core/records";
import { writeRestore, type RestorePlan } from "../../core/backup/dataExport";
import { writeImport, type ImportRecords } from "../../core/import/importWrite";
import { commit, saveTimerPreferences } from "../../core/store";
import { loadDashboardSnapshot, useDashboardRecords, type DashboardSnapshot } from "../../hooks/useDashboardRecords";
import { firstPullState } from "../../core/sync/firstPull";
import { PageSyncContext } from "../../hooks/pageSync";
import { useFeedback } from "../../hooks/useFeedback";
import { useInputIdleSupport } from "../../hooks/useInputIdleSupport";
import { useLocalDay } from "../../hooks/useLocalDay";
import { usePageTimer } from "../../hooks/usePageTimer";
import { useRunningTitle } from "../../hooks/useRunningTitle";
import { AwayNotice } from "../../ui/AwayNotice";
import { FeedbackToast } from "../../ui/FeedbackToast";
import { IdleReminderBanner } from "../../ui/IdleReminderBanner";
import { TimerSettingsPanel } from "../../ui/TimerSettingsPanel";
import { Panel } from "../../ui/Panel";
import { TimerContinuedNotice } from "../../ui/TimerContinuedNotice";
import { ElapsedLabel, EverySecond } from "../../ui/EverySecond";
import { countsUpToNow } from "../../core/timesheet";
import { CustomerManagementPanel, type EditCustomerRequest } from "../customers/CustomerManagementPanel";
import { downloadCsv } from "../reports/downloadCsv";
import { ReportsPanel } from "../reports/ReportsPanel";
import { CurrentCustomerPanel } from "./CurrentCustomerPanel";
import type { SessionFormInput } from "./SessionForm";
import { SessionHistoryPanel } from "./SessionHistoryPanel";
import { OverlapPrompt, type OverlapAnswer } from "./OverlapPrompt";
import { DataPanel } from "./DataPanel";
import { FirstPullFailed } from "./FirstPullFailed";
import { ImportPanel } from "./ImportPanel";
import { EditSessionPanel, ManualSessionPanel } from "./SessionPanels";
import { dateInputValue, editedInstant } from "./sessionDates";
import { TimerPanel } from "./TimerPanel";

// The panels re-render only when their own inputs change, not with every tick of the clock.
const CustomerManagement = memo(CustomerManagementPanel);
const Reports = memo(ReportsPanel);
const History = memo(SessionHistoryPanel);

/** A session form's values with its local start and end read as instants; an edit keeps the times it left untouched exact. */
const asInstants = (input: SessionFormInput, original?: Session): SessionFormValues => ({
  ...input,
  startedAt: editedInstant(input.startedAt, original?.startedAt ?? null),
  endedAt: editedInstant(input.endedAt, original?.endedAt ?? null),
});

// A tray log-out that fails leaves the dashboard as it is.
const logOutFromTray = () => signOutCurrentSession(pageRouter).catch((error: unknown) => console.error("[tray logout] failed:", error));

/** Loads the owner's snapshot, then shows the dashboard for it. */
export function Dashboard({ ownerUserId }: { ownerUserId: string }) {
  const [loaded, setLoaded] = useState<{ ownerUserId: string; snapshot: DashboardSnapshot } | null>(null);

  useEffect(() => {
    let current = true;
    loadDashboardSnapshot(ownerUserId).then(
      // A transition renders the whole dashboard in slices, so the page stays responsive meanwhile.
      (snapshot) => current && startTransition(() => setLoaded({ ownerUserId, snapshot })),
      // The loading panel stays; there is nothing to work on without the local records.
      (error: unknown) => console.error("[dashboard] failed to load the local records:", error),
    );
    return () => {
      current = false;
    };
  }, [ownerUserId]);

  if (loaded?.ownerUserId !== ownerUserId) {
    return (
      <Panel role="status" className="mx-auto mt-8 w-fit px-6 py-4 text-sm font-semibold text-slate-500">
        Loading dashboard...
      </Panel>
    );
  }
  return <DashboardView key={ownerUserId} ownerUserId={ownerUserId} initialSnapshot={loaded.snapshot} />;
}

/** A submitted session held back until the user says what to do about the work it overlaps. */
interface PendingOverlap {
  form: "manual" | "edit";
  overlaps: Overlap[];
  canTrim: boolean;
  answer: (answer: OverlapAnswer) => void;
}

interface DashboardViewProps {
  ownerUserId: string;
  initialSnapshot: DashboardSnapshot;
}

export function DashboardView({ ownerUserId, initialSnapshot }: DashboardViewProps) {
  const { customers, sessions, reload, mutations } = useDashboardRecords(ownerUserId, initialSnapshot);
  const localDay = useLocalDay();
  const [searchQuery, setSearchQuery] = useState("");
  const searchRef = useRef<HTMLInputElement>(null);
  const startRef = useRef<HTMLButtonElement>(null);
  const feedback = useFeedback();
  const pageSync = useContext(PageSyncContext);
  // Each session form shows its own refusal.
  const [manualFormError, setManualFormError] = useState<string | null>(null);
  const [editFormError, setEditFormError] = useState<string | null>(null);
  const [period, setPeriod] = useState<ReportPeriod>(() => {
    const today = dateInputValue(new Date());
    return { selectedPreset: "today", isCustomRange: false, customStartDate: today, customEndDate: today };
  });
  const [editingSession, setEditingSession] = useState<Session | null>(null);
  const [pendingOverlap, setPendingOverlap] = useState<PendingOverlap | null>(null);
  const [customersExpanded, setCustomersExpanded] = useState(false);
  const [manualExpanded, setManualExpanded] = useState(false);
  const [settingsExpanded, setSettingsExpanded] = useState(false);
  const [editCustomerRequest, setEditCustomerRequest] = useState<EditCustomerRequest | null>(null);
  const lastCustomer = useMemo(() => lastUsedCustomer(sessions, customers), [sessions, customers]);
  // Every timer change, from the page, the tray or the idle policy, reloads the lists: a stop
  // closes a session, which must show in the history whether or not a synchronisation follows.
  const timer = usePageTimer({
    ownerUserId,
    initialState: initialSnapshot.timerState,
    customers,
    initialPreferences: initialSnapshot.timerPreferences,
    onReminderStart: startOrChoose,
    onLogout: logOutFromTray,
    afterChange: reload,
  });
  const { state, preferences, changePreferences, reminder } = timer;
  const savePreferences = useCallback(
    (change: TimerPreferencesChange) =>
      void changePreferences(change).catch((error: unknown) => console.error("[dashboard] failed to save timer preferences:", error)),
    [changePreferences],
  );

  const customersById = useMemo(() => new Map(customers.map((customer) => [customer.id, customer])), [customers]);
  const customerNames = useMemo(() => new Map(customers.map((customer) => [customer.id, customer.name])), [customers]);
  const active = useMemo(() => activeCustomers(customers), [customers]);
  const customerOptions = useMemo(() => active.map(({ id, name }) => ({ id, name })), [active]);
  const searchedCustomers = useMemo(() => customersMatching(active, searchQuery), [active, searchQuery]);
  const historySessions = useMemo(() => sessions.filter((session) => session.deletedAt === null), [sessions]);
  // Only what counts up to now takes the clock of a second; the rest of the dashboard stays put.
  const historyCounts = useMemo(() => countsUpToNow(historySessions, state), [historySessions, state]);
  const currentCustomer = state.kind === "idle" ? undefined : customersById.get(state.customerId);
  useRunningTitle(state, currentCustomer?.name);

  const afterwards = useCallback(
    <T,>(change: Promise<T>) => change.then(async (result) => (await reload(), result)),
    [reload],
  );

  // A delete or an archive says so and offers to put the record back, as a change of its own.
  const { show: say } = feedback;
  const offerUndo = useCallback(
    (change: UndoableChange) => say(changeMessages(change).done, () => undoMessage(change, (taken) => afterwards(mutations.undo(taken)))),
    [say, afterwards, mutations],
  );

  /** Stops now; the idle card's Start takes the focus the disabled Stop leaves, and the saved time is told. */
  function stopAndSay() {
    let stopping!: Promise<Session | null>;
    flushSync(() => {
      stopping = timer.stop();
    });
    startRef.current?.focus();
    void stopping.then((session) => session && say(savedMessage(session, customersById.get(session.customerId)?.name)));
  }

  // A new device shows that its records are on their way rather than an empty account.
  const dataState = firstPullState(customers.length > 0 || sessions.length > 0, pageSync?.pulled ?? true, pageSync?.syncStatus ?? "synced");
  /** The last customer again, or the whole switch list to choose from. */
  function startOrChoose() {
    if (lastCustomer) return void timer.start(lastCustomer);
    setSearchQuery("");
    searchRef.current?.focus();
  }

  const inputIdleSupport = useInputIdleSupport();
  // The rounding is a device preference, kept with the idle settings.
  const { reportRoundingMode, reportRoundingMinutes } = preferences;
  const rounding = useMemo(
    () => roundingFrom({ reportRoundingMode, reportRoundingMinutes }),
    [reportRoundingMode, reportRoundingMinutes],
  );
  const changeRounding = useCallback(
    ({ mode, minutes }: SessionRounding) => savePreferences((current) => ({ ...current, reportRoundingMode: mode, reportRoundingMinutes: minutes })),
    [savePreferences],
  );

  // "Today" moves at midnight; the rows are worked out again only when the range or the records change.
  const { start: rangeStart, end: rangeEnd } = reportRange(period, new Date(localDay));
  const rows = useMemo(
    () => buildReportRows(sessions, customerNames, { start: rangeStart, end: rangeEnd }, rounding),
    [sessions, customerNames, rangeStart, rangeEnd, rounding],
  );
  const currencyTotals = useMemo(() => buildCurrencyTotals(rows), [rows]);

  const customerHandlers = useMemo(
    () => ({
      onSaveCustomer: (values: CustomerFormValues) => afterwards(mutations.onSaveCustomer(values)),
      onUpdateCustomer: (customer: Customer, values: CustomerFormValues) => afterwards(mutations.onUpdateCustomer(customer, values)),
      onTogglePinned: (customer: Customer) => afterwards(mutations.onTogglePinned(customer)),
      onArchiveCustomer: (customer: Customer) =>
        afterwards(mutations.onArchiveCustomer(customer)).then((after) => offerUndo({ recordType: "customer", before: customer, after })),
      onRestoreCustomer: (customer: Customer) => afterwards(mutations.onRestoreCustomer(customer)),
      onToggleExpanded: () => setCustomersExpanded((expanded) => !expanded),
    }),
    [mutations, afterwards, offerUndo],
  );

  const reportHandlers = useMemo(
    () => ({
      onPresetChange: (selectedPreset: ReportPreset) => setPeriod((current) => ({ ...current, selectedPreset, isCustomRange: false })),
      onCustomRangeSelect: () => setPeriod((current) => ({ ...current, isCustomRange: true })),
      onCustomStartDateChange: (customStartDate: string) => setPeriod((current) => ({ ...current, customStartDate })),
      onCustomEndDateChange: (customEndDate: string) => setPeriod((current) => ({ ...current, customEndDate })),
    }),
    [],
  );

  // The export takes the range in force when the button is pressed.
  const exportCsv = useCallback(() => {
    const range = reportRange(period, new Date());
    downloadCsv(buildCsv(sessions, customerNames, range, { rounding }), csvFileName(range));
  }, [sessions, customerNames, period, rounding]);

  const writeImported = useCallback(
    (records: ImportRecords, onProgress: (written: number, total: number) => void) =>
      afterwards(writeImport(records, { store: { commit }, ownerUserId, onProgress })),
    [afterwards, ownerUserId],
  );

  const restore = useCallback(
    (plan: RestorePlan, withPreferences: boolean, onProgress: (written: number, total: number) => void) =>
      afterwards(
        writeRestore(plan, { store: { commit }, ownerUserId, onProgress }).then(async (written) => {
          if (withPreferences) await saveTimerPreferences(plan.preferences);
          return written;
        }),
      ),
    [afterwards, ownerUserId],
  );

  const continuable = useMemo(() => new Set(active.map((customer) => customer.id)), [active]);
  const { start: startTimer, updateDescription } = timer;
  // Stable while the records stay, so the memoised history does not render again with each tick.
  const continueSession = useCallback(
    (session: Session) => {
      const customer = customersById.get(session.customerId);
      if (customer) void startTimer(customer).then(() => updateDescription(session.description));
    },
    [customersById, startTimer, updateDescription],
  );

  const deleteSession = useCallback(
    (session: Session) => void afterwards(mutations.onDelete(session)).then((after) => offerUndo({ recordType: "session", before: session, after })),
    [afterwards, mutations, offerUndo],
  );

  const overlapPrompt = ({ overlaps, canTrim, answer }: PendingOverlap) => (
    <OverlapPrompt overlaps={overlaps} canTrim={canTrim} customerNames={customerNames} onAnswer={answer} />
  );

  /** Shows the overlap prompt under one form and waits for the answer. */
  function askAboutOverlap(form: PendingOverlap["form"], { overlaps, canTrim }: Extract<SessionSubmitResult, { status: "overlap" }>) {
    return new Promise<OverlapAnswer>((resolve) =>
      setPendingOverlap({ form, overlaps, canTrim, answer: (answer) => (setPendingOverlap(null), resolve(answer)) }),
    );
  }

  /** Submits once against the other sessions and the timer; on an overlap asks, then submits with the answer. */
  async function submitGuarded(form: PendingOverlap["form"], submit: (guard: OverlapGuard) => Promise<SessionSubmitResult>) {
    const guard: OverlapGuard = { sessions, timer: state, nowMs: Date.now() };
    const result = await submit(guard);
    if (result.status !== "overlap") return result;
    const answer = await askAboutOverlap(form, result);
    return answer ? submit({ ...guard, resolution: answer }) : result;
  }

  async function submitManualSession(input: SessionFormInput): Promise<boolean> {
    const values = asInstants(input);
    const result = await submitGuarded("manual", (guard) => mutations.onSubmitManualSession(values, customers, guard));
    if (result.status === "invalid") {
      setManualFormError(result.message);
      setManualExpanded(true);
    } else if (result.status === "saved") {
      setManualFormError(null);
      await reload();
    }
    return result.status === "saved";
  }

  async function submitSessionEdit(input: SessionFormInput): Promise<boolean> {
    if (!editingSession) return false;
    const session = editingSession;
    const values = asInstants(input, session);
    const result = await submitGuarded("edit", (guard) => mutations.onSubmitSessionEdit(session, values, customers, guard));
    if (result.status === "invalid") setEditFormError(result.message);
    else if (result.status === "saved") {
      setEditingSession(null);
      await reload();
    }
    return result.status === "saved";
  }

  // Stable, so the memoised history does not render again with each tick.
  const editSession = useCallback((session: Session | null) => {
    setEditFormError(null);
    // A question about the edit left behind has nobody to answer it.
    setPendingOverlap((pending) => (pending?.form === "edit" ? null : pending));
    setEditingSession(session);
  }, []);

  function openCustomerForm(customerId: string | null) {
    setCustomersExpanded(true);
    setEditCustomerRequest((previous) => ({ customerId, sequence: (previous?.sequence ?? 0) + 1 }));
  }

  function manageCustomers() {
    if (currentCustomer) openCustomerForm(currentCustomer.id);
    else setCustomersExpanded(true);
  }

  return (
    <div className="grid grid-cols-[minmax(0,1fr)] gap-3 xl:h-full xl:grid-cols-[23rem_minmax(0,1fr)_29rem] xl:grid-rows-[minmax(0,1fr)]">
      <section aria-labelledby="dashboard-timer-heading" className="xl:min-h-0 xl:overflow-y-auto">
        <h2 id="dashboard-timer-heading" className="sr-only">
          Timer
        </h2>
        <TimerPanel
          state={state}
          elapsed={<ElapsedLabel state={state} />}
          searchedCustomers={searchedCustomers}
          searchQuery={searchQuery}
          onSearchQueryChange={setSearchQuery}
          onStart={(customer) => void timer.start(customer)}
          onPause={() => void timer.pause()}
          onResume={() => void timer.resume()}
          onStop={stopAndSay}
          lastCustomer={lastCustomer}
          onStartIdle={startOrChoose}
          startRef={startRef}
          searchRef={searchRef}
          onAddCustomer={() => openCustomerForm(null)}
          loading={dataState === "loading"}
          notices={
            <>
              {dataState === "failed" && pageSync && <FirstPullFailed syncStatus={pageSync.syncStatus} onRetry={pageSync.syncNow} />}
              <IdleReminderBanner reminder={reminder} startLabel="Start timer" />
              {timer.away && (
                <EverySecond>{(nowMs) => <AwayNotice away={timer.away} nowMs={nowMs} onDecide={(choice) => void timer.decideAway(choice)} />}</EverySecond>
              )}
              <TimerContinuedNotice />
            </>
          }
        />
      </section>
      <div className="flex flex-col gap-3 xl:min-h-0 xl:overflow-y-auto">
        <CurrentCustomerPanel
          customer={currentCustomer}
          description={state.kind === "idle" ? "" : state.description}
          descriptionEnabled={state.kind !== "idle" && currentCustomer !== undefined}
          onDescriptionChange={(text) => void timer.updateDescription(text)}
          onManageCustomers={manageCustomers}
        />
        <CustomerManagement
          customers={customers}
          isExpanded={customersExpanded}
          editCustomerRequest={editCustomerRequest}
          {...customerHandlers}
        />
        <TimerSettingsPanel
          preferences={preferences}
          expanded={settingsExpanded}
          onToggle={() => setSettingsExpanded(!settingsExpanded)}
          notificationPermission={reminder.notificationPermission}
          lastAutoStop={reminder.lastAutoStop}
          inputIdleSupport={inputIdleSupport}
          shortcuts={timer.shortcuts}
          onChange={savePreferences}
          onEnableNotifications={reminder.onEnableNotifications}
          onSendTestNotification={reminder.onSendTestNotification}
          onTestNotificationSound={reminder.onTestNotificationSound}
          onReadNotificationDiagnostics={reminder.onReadNotificationDiagnostics}
        />
        <ManualSessionPanel
          expanded={manualExpanded}
          onToggle={() => setManualExpanded(!manualExpanded)}
          customerOptions={customerOptions}
          error={manualFormError}
          overlapPrompt={pendingOverlap?.form === "manual" && overlapPrompt(pendingOverlap)}
          onSubmit={submitManualSession}
        />
        <ImportPanel ownerUserId={ownerUserId} customers={customers} sessions={sessions} onWrite={writeImported} />
        <DataPanel ownerUserId={ownerUserId} customers={customers} sessions={sessions} preferences={preferences} onRestore={restore} />
        {editingSession ? (
          <EditSessionPanel
            session={editingSession}
            customerOptions={customerOptions}
            error={editFormError}
            overlapPrompt={pendingOverlap?.form === "edit" && overlapPrompt(pendingOverlap)}
            onSubmit={submitSessionEdit}
            onCancel={() => editSession(null)}
          />
        ) : (
          <EverySecond ticking={historyCounts}>
            {(nowMs) => (
              <History
                sessions={historySessions}
                customerNames={customerNames}
                timer={state}
                nowMs={historyCounts ? nowMs : localDay}
                onEdit={editSession}
                onDelete={deleteSession}
                onContinue={continueSession}
                continuable={continuable}
                loading={dataState === "loading"}
                pullProgress={pageSync?.pullProgress}
                className="xl:min-h-[26rem] xl:flex-1"
              />
            )}
          </EverySecond>
        )}
      </div>
      <div className="xl:min-h-0 xl:overflow-y-auto">
        <Reports
          rows={rows}
          currencyTotals={currencyTotals}
          {...period}
          rangeStart={rangeStart}
          rangeEnd={rangeEnd}
          rounding={rounding}
          onRoundingChange={changeRounding}
          {...reportHandlers}
          onExportCsv={exportCsv}
        />
      </div>
      <FeedbackToast feedback={feedback.feedback} onUndo={feedback.undo} onDismiss={feedback.dismiss} />
    </div>
  );
}
