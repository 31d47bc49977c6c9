import { useEffect, useRef, useState, type FormEvent, type InputHTMLAttributes, type Ref } from "react";
import { buildSettings } from "../../core/auth/buildSettings";
import { CODE_RESEND_INTERVAL_MS, CodeRefusedError, refusedCodeMessage, resendWaitMs, secondsUntil } from "../../core/auth/codeStep";
import { requestSignInCode, verifySignInCode } from "../../core/auth/emailCodeSignIn";
import { pageRouter } from "../../core/auth/pageRouter";

function Field({ label, className = "", inputRef, ...input }: { label: string; inputRef?: Ref<HTMLInputElement> } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className="text-sm font-semibold">
      {label}
      <input
        ref={inputRef}
        required
        className={`mt-1 block w-full rounded-lg border border-[#17212b]/20 bg-white px-3 py-2 text-base text-[#17212b] outline-none focus:border-[rgb(20,115,95)] focus:ring-2 focus:ring-[rgb(20,115,95)] ${className}`}
        {...input}
      />
    </label>
  );
}

const linkButton =
  "font-semibold text-[rgb(20,115,95)] underline underline-offset-2 disabled:cursor-not-allowed disabled:text-[#17212b]/60 disabled:no-underline";

/** The history entry of the code step, so that Back returns to the e-mail step instead of leaving. */
const CODE_STEP_ENTRY = { zentimoSignIn: "code" };
const isCodeStepEntry = (state: unknown) => (state as typeof CODE_STEP_ENTRY | null)?.zentimoSignIn === "code";

/**
 * E-mail and one-time code. Once a code is sent the form verifies codes, offers a new code after
 * the cloud's resend interval, and goes back to the e-mail step on request, on an edited address
 * or on the browser's Back.
 */
export function EmailCodeForm({ nextPath }: { nextPath: string }) {
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [sentAtMs, setSentAtMs] = useState<number | null>(null);
  // A new code may be asked for from this instant on.
  const [resendAtMs, setResendAtMs] = useState(0);
  const [nowMs, setNowMs] = useState(Date.now);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const emailRef = useRef<HTMLInputElement>(null);
  const codeRef = useRef<HTMLInputElement>(null);
  const codeSent = sentAtMs !== null;
  const resendSeconds = secondsUntil(resendAtMs, nowMs);

  // The countdown ticks only while there is one.
  const counting = resendSeconds > 0;
  useEffect(() => {
    if (!counting) return;
    const interval = setInterval(() => setNowMs(Date.now()), 1000);
    return () => clearInterval(interval);
  }, [counting]);

  useEffect(() => {
    if (!codeSent) return;
    codeRef.current?.focus();
    const backToEmail = () => leaveCodeStep();
    window.addEventListener("popstate", backToEmail);
    return () => window.removeEventListener("popstate", backToEmail);
  }, [codeSent, sentAtMs]);

  function leaveCodeStep() {
    setSentAtMs(null);
    setCode("");
    setMessage(null);
    setError(null);
  }

  /** Back to the e-mail step by the page itself: the code step's history entry goes too. */
  function backToEmailStep() {
    leaveCodeStep();
    if (isCodeStepEntry(history.state)) history.back();
  }

  async function sendCode() {
    const now = Date.now();
    try {
      await requestSignInCode(email, nextPath);
    } catch (refusal) {
      const waitMs = resendWaitMs(refusal);
      if (waitMs === null) throw refusal;
      setResendAtMs(now + waitMs);
      setNowMs(now);
      setError(`Please wait ${secondsUntil(now + waitMs, now)} seconds before asking for a new code.`);
      return;
    }
    if (!codeSent) history.pushState(CODE_STEP_ENTRY, "");
    setSentAtMs(now);
    setResendAtMs(now + CODE_RESEND_INTERVAL_MS);
    setNowMs(now);
    setCode("");
    setMessage("Enter the sign-in code from your email.");
    codeRef.current?.focus();
  }

  async function run(step: () => Promise<void>, failure: (error: unknown) => string) {
    setBusy(true);
    setMessage(null);
    setError(null);
    try {
      await step();
    } catch (caught) {
      setError(failure(caught));
    } finally {
      setBusy(false);
    }
  }

  function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const sentAt = sentAtMs;
    if (sentAt === null) return void run(sendCode, () => "Unable to send sign-in code.");
    void run(
      async () => {
        await verifySignInCode(email, code, nextPath, pageRouter);
        setMessage("Signed in.");
      },
      (caught) => (caught instanceof CodeRefusedError ? refusedCodeMessage(sentAt, Date.now(), buildSettings.codeLifetimeMs) : "Unable to verify sign-in code."),
    );
  }

  return (
    <form className="mt-5 flex flex-col gap-4" onSubmit={submit}>
      <Field
        label="Email"
        inputRef={emailRef}
        type="email"
        name="email"
        autoComplete="email"
        value={email}
        onChange={(event) => {
          setEmail(event.target.value);
          // A code belongs to the address it was sent to.
          if (codeSent) backToEmailStep();
        }}
      />
      {codeSent && (
        <Field
          label="Code"
          inputRef={codeRef}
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
      {codeSent && (
        <div className="flex flex-wrap items-center justify-between gap-2 text-sm">
          <button type="button" disabled={busy || resendSeconds > 0} onClick={() => void run(sendCode, () => "Unable to send sign-in code.")} className={linkButton}>
            Send a new code{resendSeconds > 0 && ` (${resendSeconds} s)`}
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={() => {
              backToEmailStep();
              emailRef.current?.focus();
            }}
            className={linkButton}
          >
            Use a different e-mail
          </button>
        </div>
      )}
    </form>
  );
}
