import type { PullProgress, SyncStatus } from "./syncController";

/** What the lists say while a new device's first pull runs, instead of an empty account's texts. */
export const LOADING_DATA = "Loading your data…";

/** Set once a full pull of the owner's records has finished on this device. */
export const firstPullKey = (ownerUserId: string) => `bw-time-tracker-first-pull:${ownerUserId}`;

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

/** Whether this device has pulled the owner's records before; unreadable storage counts as yes (never "Loading" for ever). */
export function pulledBefore(ownerUserId: string, storage: Storage | undefined = globalThis.localStorage): boolean {
  try {
    return storage === undefined || storage.getItem(firstPullKey(ownerUserId)) === "1";
  } catch {
    return true;
  }
}

export function markPulled(ownerUserId: string, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(firstPullKey(ownerUserId), "1");
  } catch {
    // Without storage the next visit waits for its own first pull again.
  }
}

/**
 * What the lists show: "loading" while a new device (nothing stored, never pulled) waits for its
 * first pull, "failed" when that pull did not get through, else "ready".
 */
export function firstPullState(hasRecords: boolean, pulled: boolean, syncStatus: SyncStatus): "ready" | "loading" | "failed" {
  if (hasRecords || pulled) return "ready";
  return syncStatus === "error" || syncStatus === "offline" ? "failed" : "loading";
}

/**
 * What the history says meanwhile: how many sessions have come of how many, in the user's
 * locale's digit grouping, once the cloud has told the total.
 */
export function historyLoadingNote(progress: PullProgress | null, locale?: string): string {
  if (!progress?.total) return LOADING_DATA;
  const count = new Intl.NumberFormat(locale);
  return `Loading your history… ${count.format(Math.min(progress.received, progress.total))} of ${count.format(progress.total)}`;
}
