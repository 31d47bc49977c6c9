import { createContext } from "react";
import type { PullProgress, SyncStatus } from "../core/sync/syncController";

/** The page's synchronisation as its frame runs it, for what the content shows while it pulls. */
export interface PageSync {
  syncStatus: SyncStatus;
  syncNow: () => void;
  /** A full pull of the owner's records has finished on this device, now or before. */
  pulled: boolean;
  /** How far the first pull has read the sessions, until it has finished. */
  pullProgress: PullProgress | null;
}

/** None outside the dashboard's frame: the content then counts as pulled. */
export const PageSyncContext = createContext<PageSync | null>(null);
