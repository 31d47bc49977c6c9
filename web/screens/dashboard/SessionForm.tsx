import { useState, type FormEvent } from "react";
import { fieldLabel, primaryButton, secondaryButton, textInput } from "../../ui/buttonStyles";

export interface CustomerOption {
  id: string;
  name: string;
}

/** The form's values as typed: start and end are local date-time input values. */
export interface SessionFormInput {
  customerId: string;
  startedAt: string;
  endedAt: string;
  description: string;
}

interface SessionFormProps {
  customerOptions: readonly CustomerOption[];
  /** Editing: the session's values. Without one the form clears its times and description after each accepted submit. */
  initialValue?: SessionFormInput;
  submitLabel: string;
  /** Resolves true when the session was accepted; a refused one keeps what the user typed. */
  onSubmit: (input: SessionFormInput) => Promise<boolean>;
  onCancel?: () => void;
}

/** Customer, start, end and description of one session; shared by the manual and edit panels. */
export function SessionForm({ customerOptions, initialValue, submitLabel, onSubmit, onCancel }: SessionFormProps) {
  const [customerId, setCustomerId] = useState(initialValue?.customerId ?? customerOptions[0]?.id ?? "");
  const [startedAt, setStartedAt] = useState(initialValue?.startedAt ?? "");
  const [endedAt, setEndedAt] = useState(initialValue?.endedAt ?? "");
  const [description, setDescription] = useState(initialValue?.description ?? "");

  // A selection that is no longer offered (archived meanwhile, or never) moves to the first option.
  if (!customerOptions.some((option) => option.id === customerId)) {
    const first = customerOptions[0]?.id ?? "";
    if (first !== customerId) setCustomerId(first);
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    const accepted = await onSubmit({ customerId, startedAt, endedAt, description: description.trim() });
    if (accepted && !initialValue) {
      setStartedAt("");
      setEndedAt("");
      setDescription("");
    }
  }

  return (
    <form onSubmit={(event) => void submit(event)} className="grid grid-cols-1 gap-3 sm:grid-cols-2">
      <label className="flex flex-col gap-1 sm:col-span-2">
        <span className={fieldLabel}>Customer</span>
        <select required value={customerId} onChange={(event) => setCustomerId(event.target.value)} className={textInput}>
          <option value="" disabled>
            Select customer
          </option>
          {customerOptions.map((option) => (
            <option key={option.id} value={option.id}>
              {option.name}
            </option>
          ))}
        </select>
      </label>
      <label className="flex flex-col gap-1">
        <span className={fieldLabel}>Start</span>
        <input type="datetime-local" step={1} required value={startedAt} onChange={(event) => setStartedAt(event.target.value)} className={textInput} />
      </label>
      <label className="flex flex-col gap-1">
        <span className={fieldLabel}>End</span>
        <input type="datetime-local" step={1} required value={endedAt} onChange={(event) => setEndedAt(event.target.value)} className={textInput} />
      </label>
      <label className="flex flex-col gap-1 sm:col-span-2">
        <span className={fieldLabel}>Description</span>
        <textarea rows={2} value={description} onChange={(event) => setDescription(event.target.value)} className={`${textInput} resize-y`} />
      </label>
      <div className="flex justify-end gap-2 sm:col-span-2">
        {onCancel && (
          <button type="button" onClick={onCancel} className={secondaryButton}>
            Cancel
          </button>
        )}
        <button type="submit" disabled={customerOptions.length === 0} className={primaryButton}>
          {submitLabel}
        </button>
      </div>
    </form>
  );
}
