import { useEffect, useRef } from "react";
import { completeAuthCallback } from "../../core/auth/authCallback";
import { pageRouter } from "../../core/auth/pageRouter";

/** Completes the sign-in of a mailed link; the page's HTML shows the same text before this runs. */
export function AuthCallbackClient() {
  const started = useRef(false);
  useEffect(() => {
    // An authorisation code works once.
    if (started.current) return;
    started.current = true;
    void completeAuthCallback(pageRouter);
  }, []);
  return (
    <main className="flex min-h-screen items-center justify-center font-sans">
      <p role="status" className="text-sm font-semibold text-[#17212b]/60">
        Signing you in...
      </p>
    </main>
  );
}
