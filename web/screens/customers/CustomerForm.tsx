import { useId, useState, type FormEvent } from "react";
import type { Customer } from "../../core/records";
import type { CustomerFormValues } from "../../core/recordMutations";
import { customerValuesProblems } from "../../core/validation";
import { fieldLabel, primaryButton, secondaryButton, textInput } from "../../ui/buttonStyles";

interface CustomerFormProps {
  /** The customer being edited; none in add mode. */
  customer: Customer | undefined;
  /** Resolves once the change is stored. */
  onSubmit: (values: CustomerFormValues) => Promise<void>;
  onCancel: () => void;
}

const initialValues = (customer: Customer | undefined) => ({
  name: customer?.name ?? "",
  hourlyRate: customer === undefined ? "" : String(customer.hourlyRate),
  currency: customer?.currency ?? "USD",
  isPinned: customer?.isPinned ?? false,
});

/** A refusal under its field, named by the field's `aria-describedby`. */
function FieldProblem({ id, message }: { id: string; message: string | undefined }) {
  if (!message) return null;
  return (
    <span id={id} role="alert" className="text-xs text-[#b42318]">
      {message}
    </span>
  );
}

/**
 * Adds or edits one customer. A name of only spaces and a currency that is not three letters are
 * refused with a message under the field (a bad currency on one customer would reach every
 * timer and session made for it); the parent rebuilds the form (a new key) when its target changes.
 */
export function CustomerForm({ customer, onSubmit, onCancel }: CustomerFormProps) {
  const [values, setValues] = useState(() => initialValues(customer));
  const [problems, setProblems] = useState<ReturnType<typeof customerValuesProblems>>({});
  const set = (changes: Partial<typeof values>) => setValues((current) => ({ ...current, ...changes }));
  const problemId = useId();

  async function submit(event: FormEvent) {
    event.preventDefault();
    const submitted = {
      name: values.name.trim(),
      hourlyRate: Number(values.hourlyRate),
      currency: values.currency.trim().toUpperCase(),
      isPinned: values.isPinned,
    };
    const refused = customerValuesProblems(submitted);
    setProblems(refused);
    if (Object.keys(refused).length > 0) return;
    try {
      await onSubmit(submitted);
    } catch (error) {
      // What was typed stays in the form.
      console.error("[customers] failed to save the customer:", error);
      return;
    }
    if (!customer) setValues(initialValues(undefined));
  }

  return (
    <form onSubmit={(event) => void submit(event)} className="grid grid-cols-2 gap-3 sm:grid-cols-[minmax(0,2fr)_minmax(0,1fr)_minmax(0,1fr)]">
      <div className="col-span-2 flex flex-col gap-1 sm:col-span-1">
        <label className="flex flex-col gap-1">
          <span className={fieldLabel}>Customer name</span>
          <input
            required
            value={values.name}
            onChange={(event) => set({ name: event.target.value })}
            aria-invalid={problems.name !== undefined}
            aria-describedby={problems.name ? `${problemId}-name` : undefined}
            className={textInput}
          />
        </label>
        <FieldProblem id={`${problemId}-name`} message={problems.name} />
      </div>
      <label className="flex flex-col gap-1">
        <span className={fieldLabel}>Hourly rate</span>
        <input
          type="number"
          required
          min={0}
          step={0.01}
          value={values.hourlyRate}
          onChange={(event) => set({ hourlyRate: event.target.value })}
          className={`${textInput} tabular-nums`}
        />
      </label>
      <div className="flex flex-col gap-1">
        <label className="flex flex-col gap-1">
          <span className={fieldLabel}>Currency</span>
          <input
            required
            maxLength={3}
            value={values.currency}
            onChange={(event) => set({ currency: event.target.value.toUpperCase() })}
            aria-invalid={problems.currency !== undefined}
            aria-describedby={problems.currency ? `${problemId}-currency` : undefined}
            className={`${textInput} uppercase`}
          />
        </label>
        <FieldProblem id={`${problemId}-currency`} message={problems.currency} />
      </div>
      <div className="col-span-2 flex flex-wrap items-center justify-between gap-3 sm:col-span-3">
        <label className="inline-flex items-center gap-2 text-sm font-medium text-[#17212b]">
          <input
            type="checkbox"
            checked={values.isPinned}
            onChange={(event) => set({ isPinned: event.target.checked })}
            className="size-4 accent-[#14735f]"
          />
          Pinned
        </label>
        <div className="flex gap-2">
          {customer && (
            <button type="button" onClick={onCancel} className={secondaryButton}>
              Cancel
            </button>
          )}
          <button type="submit" className={primaryButton}>
            {customer ? "Update customer" : "Add Customer"}
          </button>
        </div>
      </div>
    </form>
  );
}
