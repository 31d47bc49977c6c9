import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { SYNC_COMPLETE_EVENT } from "../core/events";
import { createRecordMutations } from "../core/recordMutations";
import type { Customer, Session, TimerPreferences, TimerState } from "../core/records";
import * as pageStore from "../core/store";

export interface DashboardSnapshot {
  timerState: TimerState;
  customers: Customer[];
  /** Newest start first. */
  sessions: Session[];
  /** The device's stored preferences: the settings show the user's choice from the start. */
  timerPreferences: TimerPreferences;
}

/** The owner's timer state, customers and sessions, and the device's preferences, read together. */
export async function loadDashboardSnapshot(ownerUserId: string): Promise<DashboardSnapshot> {
  const [timerState, customers, sessions, timerPreferences] = await Promise.all([
    pageStore.getTimerState(ownerUserId),
    pageStore.listCustomers(ownerUserId),
    pageStore.listSessions(ownerUserId),
    pageStore.getTimerPreferences(),
  ]);
  return { timerState, customers, sessions, timerPreferences };
}

/** True when both lists hold the same records at the same versions, in the same order. */
export function sameRecords(before: readonly (Customer | Session)[], after: readonly (Customer | Session)[]): boolean {
  return before.length === after.length && before.every((record, index) => record.id === after[index].id && record.updatedAt === after[index].updatedAt);
}

/**
 * The dashboard's customers and sessions (archived and deleted ones included), reloaded after
 * every change and every completed synchronisation, and the record changes that queue them.
 */
export function useDashboardRecords(ownerUserId: string, initial: DashboardSnapshot) {
  const [customers, setCustomers] = useState(initial.customers);
  const [sessions, setSessions] = useState(initial.sessions);
  const latestReload = useRef(0);

  const reload = useCallback(async () => {
    const reloadNumber = ++latestReload.current;
    const [nextCustomers, nextSessions] = await Promise.all([pageStore.listCustomers(ownerUserId), pageStore.listSessions(ownerUserId)]);
    // A later reload has read newer lists; an earlier one must not overwrite them.
    if (reloadNumber !== latestReload.current) return;
    // The three-second poll reloads unchanged lists; keeping them spares every panel a render.
    setCustomers((current) => (sameRecords(current, nextCustomers) ? current : nextCustomers));
    setSessions((current) => (sameRecords(current, nextSessions) ? current : nextSessions));
  }, [ownerUserId]);

  useEffect(() => {
    const onSyncComplete = () => void reload().catch((error: unknown) => console.error("[dashboard] failed to reload:", error));
    window.addEventListener(SYNC_COMPLETE_EVENT, onSyncComplete);
    // A synchronisation that completed after the snapshot was read but before this listener
    // existed (the first pull on a new device often does) is caught up here.
    onSyncComplete();
    return () => window.removeEventListener(SYNC_COMPLETE_EVENT, onSyncComplete);
  }, [reload]);

  const mutations = useMemo(() => createRecordMutations({ ownerUserId, store: pageStore }), [ownerUserId]);
  return { customers, sessions, reload, mutations };
}
