import { useCallback, useMemo, useRef, useState } from "react";

/** A message about what the user just did, with a way to take it back where there is one. */
export interface Feedback {
  /** New for every message, so the same text shown twice still counts afresh. */
  id: number;
  message: string;
  /** Takes the change back and answers what to say then. */
  undo?: () => Promise<string>;
}

let shown = 0;

/** The page's one message at a time: a new one replaces the last, and its undo with it. */
export function useFeedback() {
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  // The messages whose undo has been pressed: a second press, before the page has shown the first, does nothing.
  const undone = useRef(new Set<number>());
  const show = useCallback((message: string, undo?: () => Promise<string>) => setFeedback({ id: ++shown, message, undo }), []);
  const dismiss = useCallback(() => setFeedback(null), []);
  const undo = useCallback(
    async (taken: Feedback) => {
      if (!taken.undo || undone.current.has(taken.id)) return;
      undone.current.add(taken.id);
      setFeedback((current) => (current?.id === taken.id ? { ...current, undo: undefined } : current));
      show(await taken.undo());
    },
    [show],
  );
  return useMemo(() => ({ feedback, show, dismiss, undo }), [feedback, show, dismiss, undo]);
}
