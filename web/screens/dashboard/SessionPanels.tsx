import type { ReactNode } from "react";
import type { Session } from "../../core/records";
import { Panel, PanelToggle } from "../../ui/Panel";
import { SessionForm, type CustomerOption, type SessionFormInput } from "./SessionForm";
import { isoToDatetimeLocal } from "./sessionDates";

/** Why the last session submit was refused, in red under the form. */
function FormError({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <p role="alert" className="text-sm font-semibold text-[#b42318]">
      {message}
    </p>
  );
}

interface ManualSessionPanelProps {
  expanded: boolean;
  onToggle: () => void;
  customerOptions: readonly CustomerOption[];
  error: string | null;
  /** Asks what to do about overlapped work, under the form. */
  overlapPrompt?: ReactNode;
  onSubmit: (input: SessionFormInput) => Promise<boolean>;
}

/** Entry of a past session; collapsed until asked for or until a refusal has to be shown. */
export function ManualSessionPanel({ expanded, onToggle, customerOptions, error, overlapPrompt, onSubmit }: ManualSessionPanelProps) {
  return (
    <Panel>
      <PanelToggle label="Manual session" title="Add manual session" expanded={expanded} onToggle={onToggle} />
      {/* Hidden rather than unmounted, so collapsing keeps what was typed. */}
      <div role="region" aria-label="Manual session" hidden={!expanded} className="flex flex-col gap-3 border-t border-slate-100 px-4 pt-3 pb-4">
        <SessionForm customerOptions={customerOptions} submitLabel="Save session" onSubmit={onSubmit} />
        {overlapPrompt}
        <FormError message={error} />
      </div>
    </Panel>
  );
}

interface EditSessionPanelProps {
  session: Session;
  customerOptions: readonly CustomerOption[];
  error: string | null;
  overlapPrompt?: ReactNode;
  onSubmit: (input: SessionFormInput) => Promise<boolean>;
  onCancel: () => void;
}

/** The session form filled from one session; shown in place of the history while editing. */
export function EditSessionPanel({ session, customerOptions, error, overlapPrompt, onSubmit, onCancel }: EditSessionPanelProps) {
  return (
    <Panel aria-label="Edit session" className="flex flex-col gap-3 p-4">
      <h3 className="text-base font-semibold text-[#17212b]">Edit session</h3>
      <SessionForm
        key={session.id}
        customerOptions={customerOptions}
        initialValue={{
          customerId: session.customerId,
          startedAt: isoToDatetimeLocal(session.startedAt),
          endedAt: session.endedAt === null ? "" : isoToDatetimeLocal(session.endedAt),
          description: session.description,
        }}
        submitLabel="Update session"
        onSubmit={onSubmit}
        onCancel={onCancel}
      />
      {overlapPrompt}
      <FormError message={error} />
    </Panel>
  );
}
