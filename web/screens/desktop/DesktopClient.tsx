import { useCallback, useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { pageRouter } from "../../core/auth/pageRouter";
import { signOutCurrentSession } from "../../core/auth/signOut";
import { isActiveCustomer } from "../../core/customers/customerList";
import { sortCustomersByPinnedThenName } from "../../core/customers/customerDisplay";
import { SYNC_QUEUE_CHANGED_EVENT } from "../../core/events";
import { savedMessage } from "../../core/feedback";
import type { Customer, Session, TimerState } from "../../core/records";
import { getTimerState, listCustomers } from "../../core/store";
import type { SyncStatus } from "../../core/sync/syncController";
import { useFeedback } from "../../hooks/useFeedback";
import { usePageTimer } from "../../hooks/usePageTimer";
import { useRunningTitle } from "../../hooks/useRunningTitle";
import { useSyncController } from "../../hooks/useSyncController";
import { AwayNotice } from "../../ui/AwayNotice";
import { ElapsedLabel, EverySecond } from "../../ui/EverySecond";
import { FeedbackToast } from "../../ui/FeedbackToast";
import { IdleReminderBanner } from "../../ui/IdleReminderBanner";
import { TimerContinuedNotice } from "../../ui/TimerContinuedNotice";
import { OFFLINE_SAVED_HERE } from "../../ui/syncStatusText";
import { CurrentSessionCard } from "./CurrentSessionCard";
import { DesktopHeader } from "./DesktopHeader";
import { PinnedCustomers } from "./PinnedCustomers";

const PINNED_SHOWN = 6;

// The card's status line has room for the longer word on a cloud out of reach.
const SYNC_LABELS: Partial<Record<SyncStatus, string>> = { offline: OFFLINE_SAVED_HERE, syncing: "Syncing", error: "Sync error" };

const signOut = () => signOutCurrentSession(pageRouter);

interface DesktopSnapshot {
  ownerUserId: string;
  timerState: TimerState;
  customers: Customer[];
}

/**
 * Reads the owner's stored timer and customers, then shows the compact timer for them. Until then
 * nothing acts: an idle tray state would blank the tray, and a tray action or a click on a row
 * taken on "idle" would overwrite the running period instead of closing it.
 */
export function DesktopClient({ ownerUserId }: { ownerUserId: string }) {
  const [loaded, setLoaded] = useState<DesktopSnapshot | null>(null);

  useEffect(() => {
    let current = true;
    Promise.all([getTimerState(ownerUserId), listCustomers(ownerUserId)]).then(
      ([timerState, customers]) => current && setLoaded({ ownerUserId, timerState, customers: customers.filter(isActiveCustomer) }),
      // Without the local records there is nothing to work on: the loading status stays.
      (error: unknown) => console.error("[desktop] failed to load the local records:", error),
    );
    return () => {
      current = false;
    };
  }, [ownerUserId]);

  if (loaded?.ownerUserId !== ownerUserId) {
    return (
      <main className="flex min-h-screen items-center justify-center bg-[#101820] font-sans text-sm font-semibold text-white/60">
        <p role="status">Loading...</p>
      </main>
    );
  }
  return <DesktopView key={ownerUserId} snapshot={loaded} />;
}

/** The compact timer for the signed-in user, kept in step with the tray, the cloud and the idle policy. */
function DesktopView({ snapshot }: { snapshot: DesktopSnapshot }) {
  const { ownerUserId } = snapshot;
  const [customers, setCustomers] = useState(snapshot.customers);

  const refreshCustomers = useCallback(async () => {
    try {
      setCustomers((await listCustomers(ownerUserId)).filter(isActiveCustomer));
    } catch (error) {
      console.error("[desktop] failed to refresh customers:", error);
    }
  }, [ownerUserId]);

  useEffect(() => {
    void refreshCustomers();
    const onQueueChanged = () => void refreshCustomers();
    window.addEventListener(SYNC_QUEUE_CHANGED_EVENT, onQueueChanged);
    return () => window.removeEventListener(SYNC_QUEUE_CHANGED_EVENT, onQueueChanged);
  }, [refreshCustomers]);

  const sync = useSyncController({ ownerUserId, onRecordsPulled: refreshCustomers });
  const timer = usePageTimer({
    ownerUserId,
    initialState: snapshot.timerState,
    customers,
    onReminderStart: (bridge) => bridge.openDashboard(),
    onLogout: signOut,
  });
  const { state, start, pause, resume, stop, decideAway, updateDescription, bridge, reminder } = timer;

  const timed = state.kind === "idle" ? null : state;
  const timedCustomer = timed ? customers.find((customer) => customer.id === timed.customerId) : undefined;
  const pinned = sortCustomersByPinnedThenName(customers)
    .filter((customer) => customer.isPinned)
    .slice(0, PINNED_SHOWN);
  useRunningTitle(state, timedCustomer?.name);
  const feedback = useFeedback();
  const panelRef = useRef<HTMLElement>(null);
  const openDashboardRef = useRef<HTMLButtonElement>(null);

  /**
   * Stops now and tells the saved time. Pause and Stop turn disabled, so focus goes where the next
   * start is: the stopped customer's pinned row, else the first one, else "Open dashboard".
   */
  function stopAndSay() {
    const stoppedId = timed?.customerId;
    let stopping!: Promise<Session | null>;
    flushSync(() => {
      stopping = stop();
    });
    const rows = [...(panelRef.current?.querySelectorAll<HTMLElement>("[data-customer-id]") ?? [])];
    (rows.find((row) => row.dataset.customerId === stoppedId) ?? rows[0] ?? openDashboardRef.current)?.focus();
    void stopping.then(
      (session) => session && feedback.show(savedMessage(session, customers.find((customer) => customer.id === session.customerId)?.name)),
    );
  }

  return (
    <main className="min-h-screen bg-[#101820] font-sans text-white">
      <section ref={panelRef} aria-label="Desktop timer" className="mx-auto flex w-full max-w-[24rem] flex-col gap-3 p-3">
        <DesktopHeader
          openDashboardRef={openDashboardRef}
          onOpenDashboard={bridge.openDashboard}
          onLogOut={() => void signOut().catch((error: unknown) => console.error("[desktop] sign-out failed:", error))}
        />
        <IdleReminderBanner reminder={reminder} startLabel="Choose customer" />
        {timer.away && <EverySecond>{(nowMs) => <AwayNotice away={timer.away} nowMs={nowMs} onDecide={(choice) => void decideAway(choice)} />}</EverySecond>}
        <TimerContinuedNotice />
        <CurrentSessionCard
          timerKind={state.kind}
          elapsed={<ElapsedLabel state={state} />}
          customer={timedCustomer}
          syncLabel={SYNC_LABELS[sync.syncStatus] ?? "Synced"}
          blockedEntry={sync.blockedEntry}
          onRetryBlocked={() => void sync.retryBlocked()}
          onDropBlocked={() => void sync.dropBlocked()}
          description={timed?.description ?? ""}
          onDescriptionChange={(text) => void updateDescription(text)}
          onPause={() => void pause()}
          onResume={() => void resume()}
          onStop={stopAndSay}
        />
        <PinnedCustomers
          customers={pinned}
          timerState={state}
          onSelectCustomer={(customer) => void start(customer)}
          onPause={() => void pause()}
          onResume={() => void resume()}
        />
      </section>
      <FeedbackToast feedback={feedback.feedback} onUndo={feedback.undo} onDismiss={feedback.dismiss} />
    </main>
  );
}
