import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { createClient } from "../core/auth/cloudClient";
import * as pageStore from "../core/store";
import { cloudBackend } from "../core/sync/cloudBackend";
import { createSyncController, type PullProgress, type SyncController, type SyncNowOptions, type SyncSnapshot } from "../core/sync/syncController";

export interface SyncControllerHookOptions {
  ownerUserId: string;
  onRecordsPulled?: () => unknown;
  onPullProgress?: (progress: PullProgress) => void;
  pollIntervalMs?: number;
}

const INITIAL: SyncSnapshot = { syncStatus: "synced", blockedEntry: null };
const noSubscription = () => () => {};

/** The page's synchronisation for the signed-in user; a new owner gets a new controller. */
export function useSyncController({ ownerUserId, onRecordsPulled, onPullProgress, pollIntervalMs }: SyncControllerHookOptions) {
  const [controller, setController] = useState<SyncController | null>(null);
  // The latest callbacks, without restarting the controller when the page passes new functions.
  const pulled = useRef(onRecordsPulled);
  pulled.current = onRecordsPulled;
  const progressed = useRef(onPullProgress);
  progressed.current = onPullProgress;

  useEffect(() => {
    const created = createSyncController({
      ownerUserId,
      backend: cloudBackend(createClient()),
      store: pageStore,
      events: window,
      isOnline: () => navigator.onLine,
      onRecordsPulled: () => pulled.current?.(),
      onPullProgress: (progress) => progressed.current?.(progress),
      pollIntervalMs,
    });
    setController(created);
    return created.start();
  }, [ownerUserId, pollIntervalMs]);

  const { syncStatus, blockedEntry } = useSyncExternalStore(
    controller?.subscribe ?? noSubscription,
    controller?.getSnapshot ?? (() => INITIAL),
  );
  return {
    syncStatus,
    blockedEntry,
    syncNow: (options?: SyncNowOptions) => controller?.syncNow(options) ?? Promise.resolve(),
    retryBlocked: () => controller?.retryBlocked() ?? Promise.resolve(),
    dropBlocked: () => controller?.dropBlocked() ?? Promise.resolve(),
  };
}
