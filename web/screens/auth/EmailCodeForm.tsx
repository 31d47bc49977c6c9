import { useState, type FormEvent, type InputHTMLAttributes } from "react";
import { requestSignInCode, verifySignInCode } from "../../core/auth/emailCodeSignIn";
import { pageRouter } from "../../core/auth/pageRouter";

function Field({ label, className = "", ...input }: { label: string } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className="text-sm font-semibold">
      {label}
      <input
        required
        className={`mt-1 block w-full rounded-lg border border-[#17212b]/20 bg-white px-3 py-2 text-base text-[#17212b] outline-none focus:border-[rgb(20,115,95)] focus:ring-2 focus:ring-[rgb(20,115,95)]/25 ${className}`}
        {...input}
      />
    </label>
  );
}

/** E-mail and one-time code: the first submission sends a code, every later one verifies it. */
export function EmailCodeForm({ nextPath }: { nextPath: string }) {
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    setBusy(true);
    setMessage(null);
    setError(null);
    try {
      if (codeSent) {
        await verifySignInCode(email, code, nextPath, pageRouter);
        setMessage("Signed in.");
      } else {
        await requestSignInCode(email, nextPath);
        setCodeSent(true);
        setMessage("Enter the sign-in code from your email.");
      }
    } catch {
      setError(codeSent ? "Unable to verify sign-in code." : "Unable to send sign-in code.");
    } finally {
      setBusy(false);
    }
  }

  return (
    <form className="mt-5 flex flex-col gap-4" onSubmit={(event) => void submit(event)}>
      <Field label="Email" type="email" name="email" autoComplete="email" value={email} onChange={(event) => setEmail(event.target.value)} />
      {codeSent && (
        <Field
          label="Code"
          className="tracking-widest"
          type="text"
          name="code"
          inputMode="numeric"
          autoComplete="one-time-code"
          value={code}
          onChange={(event) => setCode(event.target.value)}
        />
      )}
      <p className="text-sm text-[#17212b]/65">No passwords. We will email a one-time code to sign you in.</p>
      {message && (
        <p role="status" className="text-sm font-semibold text-[rgb(20,115,95)]">
          {message}
        </p>
      )}
      {error && (
        <p role="alert" className="text-sm font-semibold text-[rgb(180,35,24)]">
          {error}
        </p>
      )}
      <button
        type="submit"
        disabled={busy}
        className="rounded-lg bg-[rgb(20,115,95)] px-4 py-2.5 text-sm font-semibold text-white hover:bg-[rgb(16,96,79)] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[rgb(20,115,95)] disabled:cursor-not-allowed disabled:opacity-60"
      >
        {busy ? "Working..." : codeSent ? "Verify code" : "Send sign-in code"}
      </button>
    </form>
  );
}
