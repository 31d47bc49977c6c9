import { useEffect, useState, useSyncExternalStore } from "react";
import { createTimerController, type TimerControllerOptions } from "../core/timer/timerController";
import { SYNC_COMPLETE_EVENT } from "../core/events";

/**
 * The page's timer for the given owner. Adopts the stored state when created and when the owner
 * changes, and after every completed synchronisation unless an own change is still queued.
 * Options other than the owner are read once.
 */
export function useTimerController(options: TimerControllerOptions = {}) {
  const [controller] = useState(() => createTimerController(options));
  const { state, isReady, away } = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  const owner = options.ownerUserId;

  useEffect(() => {
    let discarded = false;
    const isDiscarded = () => discarded;
    controller.setOwner(owner);
    void controller.hydrate(false, isDiscarded);
    const onSyncComplete = () => void controller.hydrate(true, isDiscarded);
    window.addEventListener(SYNC_COMPLETE_EVENT, onSyncComplete);
    return () => {
      discarded = true;
      window.removeEventListener(SYNC_COMPLETE_EVENT, onSyncComplete);
    };
  }, [controller, owner]);

  return {
    state,
    isReady,
    start: controller.start,
    pause: controller.pause,
    resume: controller.resume,
    goIdle: controller.goIdle,
    away,
    goAway: controller.goAway,
    decideAway: controller.decideAway,
    updateDescription: controller.updateDescription,
  };
}
