import { X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { FEEDBACK_MS } from "../core/feedback";
import type { Feedback } from "../hooks/useFeedback";
import { IconButton } from "./IconButton";

interface FeedbackToastProps {
  feedback: Feedback | null;
  onUndo(feedback: Feedback): void;
  onDismiss(): void;
}

/**
 * Says what the last action did, at the foot of the window, for a few seconds; held while the
 * pointer or the keyboard is on it, so its Undo can be reached. The status region stays in the
 * page, empty between messages, so screen readers announce each message as it comes.
 */
export function FeedbackToast({ feedback, onUndo, onDismiss }: FeedbackToastProps) {
  const toastRef = useRef<HTMLDivElement>(null);
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  // Where focus was when the message came: it goes back there when the message's own buttons go.
  const returnTo = useRef<HTMLElement | null>(null);
  const id = feedback?.id;

  useEffect(() => {
    const active = document.activeElement;
    if (id !== undefined && active instanceof HTMLElement && active !== document.body && !toastRef.current?.contains(active)) returnTo.current = active;
    // Gone under the pointer or the focus, it hears of neither leaving: the next message must not stay for good.
    if (id === undefined) {
      setHovered(false);
      setFocused(false);
    }
  }, [id]);

  const held = hovered || focused;
  useEffect(() => {
    if (id === undefined || held) return;
    const timeout = setTimeout(onDismiss, FEEDBACK_MS);
    return () => clearTimeout(timeout);
  }, [id, held, onDismiss]);

  function giveFocusBack() {
    if (returnTo.current?.isConnected) returnTo.current.focus();
    setFocused(false);
  }

  return (
    <div role="status" className="pointer-events-none fixed inset-x-0 bottom-4 z-50 flex justify-center px-4">
      {feedback && (
        <div
          ref={toastRef}
          onPointerEnter={() => setHovered(true)}
          onPointerLeave={() => setHovered(false)}
          onFocus={() => setFocused(true)}
          onBlur={(event) => setFocused(toastRef.current?.contains(event.relatedTarget) ?? false)}
          className="pointer-events-auto flex max-w-md min-w-0 items-center gap-3 rounded-xl bg-[#17212b] py-2 pr-2 pl-4 text-sm text-white shadow-lg ring-1 ring-white/15"
        >
          <p className="min-w-0 flex-1">{feedback.message}</p>
          {feedback.undo && (
            <button
              type="button"
              onClick={() => {
                giveFocusBack();
                onUndo(feedback);
              }}
              className="shrink-0 rounded-lg px-2 py-1 font-semibold text-emerald-300 hover:bg-white/10 focus-visible:outline-2 focus-visible:outline-emerald-300"
            >
              Undo
            </button>
          )}
          <IconButton
            label="Dismiss message"
            onClick={() => {
              giveFocusBack();
              onDismiss();
            }}
            className="grid size-7 shrink-0 place-items-center rounded-lg text-white/70 hover:bg-white/10 hover:text-white focus-visible:outline-2 focus-visible:outline-emerald-300"
          >
            <X aria-hidden className="size-4" />
          </IconButton>
        </div>
      )}
    </div>
  );
}
