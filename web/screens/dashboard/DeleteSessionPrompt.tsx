import { useEffect, useEffectEvent, useId, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { dangerButton, secondaryButton } from "../../ui/buttonStyles";
import { placePrompt } from "./promptPlacement";

interface DeleteSessionPromptProps {
  /** The trash button the prompt belongs to. */
  anchor: HTMLElement;
  customerName: string;
  startLabel: string;
  /** Closes the prompt without deleting; focus then returns to the anchor. */
  onCancel: () => void;
  onConfirm: () => void;
}

/** A small non-modal confirmation laid over the page beside the trash button that opened it. */
export function DeleteSessionPrompt({ anchor, customerName, startLabel, onCancel, onConfirm }: DeleteSessionPromptProps) {
  const promptRef = useRef<HTMLDivElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);

  function close() {
    onCancel();
    requestAnimationFrame(() => anchor.focus());
  }
  // The document listeners stay installed while the prompt is open and call the latest close.
  const closeFromOutside = useEffectEvent(close);

  useLayoutEffect(() => {
    const place = () => {
      const prompt = promptRef.current;
      if (!prompt) return;
      const size = { width: prompt.offsetWidth, height: prompt.offsetHeight };
      setPosition(placePrompt(anchor.getBoundingClientRect(), size, { width: window.innerWidth, height: window.innerHeight }));
    };
    place();
    window.addEventListener("resize", place);
    // Capture sees the scrolling of every element, not only the page's.
    window.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [anchor]);

  useEffect(() => {
    cancelRef.current?.focus();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeFromOutside();
    };
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!promptRef.current?.contains(target) && !anchor.contains(target)) closeFromOutside();
    };
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("pointerdown", onPointerDown, true);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("pointerdown", onPointerDown, true);
    };
  }, [anchor]);

  return createPortal(
    <div
      ref={promptRef}
      role="dialog"
      aria-modal="false"
      aria-labelledby={titleId}
      style={{ left: position?.left ?? 0, top: position?.top ?? 0, visibility: position ? "visible" : "hidden" }}
      className="fixed z-50 flex w-64 flex-col gap-1 rounded-xl border border-slate-200 bg-white p-4 text-[#17212b] shadow-xl"
    >
      <h3 id={titleId} className="text-sm font-semibold">
        Delete session?
      </h3>
      <p className="truncate text-xs text-slate-600">
        {customerName} · {startLabel}
      </p>
      <p className="text-xs text-slate-500">You can undo this for a few seconds.</p>
      <div className="mt-2 flex justify-end gap-2">
        <button
          ref={cancelRef}
          type="button"
          onClick={close}
          className={`${secondaryButton} px-3 py-1.5 text-xs`}
        >
          Cancel
        </button>
        <button type="button" onClick={onConfirm} className={`${dangerButton} px-3 py-1.5 text-xs`}>
          Delete
        </button>
      </div>
    </div>,
    document.body,
  );
}
