import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { currentAuthUser, onSessionEnded, type AuthUser } from "../core/auth/currentUser";
import { buildLoginPath, markDesktopAuthContext } from "../core/auth/nextPath";
import { pageRouter } from "../core/auth/pageRouter";
import { AUTH_SIGNING_OUT_EVENT } from "../core/events";

export type { AuthUser };

type GateState = { kind: "loading" } | { kind: "anonymous" } | { kind: "authenticated"; user: AuthUser };

interface GateProps {
  children: (user: AuthUser) => ReactNode;
}

/**
 * Looks the signed-in user up once per mount; without one, leaves for sign-in. A stored session
 * the cloud cannot confirm for want of an answer opens the pages (see `currentAuthUser`). A client
 * that throws counts as nobody. A session ended or refused later leaves for sign-in too, with sync
 * and the tray stopped as by a sign-out here.
 */
function AuthGate({ children, onAnonymous, className }: GateProps & { onAnonymous: () => void; className: string }) {
  const [state, setState] = useState<GateState>({ kind: "loading" });

  // The refusal and the client's own notice of it may both come: leave once.
  const left = useRef(false);
  const ended = useCallback(() => {
    if (left.current) return;
    left.current = true;
    window.dispatchEvent(new Event(AUTH_SIGNING_OUT_EVENT));
    setState({ kind: "anonymous" });
    onAnonymous();
  }, [onAnonymous]);

  useEffect(() => {
    let mounted = true;
    void currentAuthUser(undefined, { onRefusedLater: () => mounted && ended() })
      .catch(() => null)
      .then((user) => {
        if (!mounted) return;
        if (user) {
          setState({ kind: "authenticated", user });
          return;
        }
        setState({ kind: "anonymous" });
        onAnonymous();
      });
    return () => {
      mounted = false;
    };
  }, [onAnonymous, ended]);

  const signedIn = state.kind === "authenticated";
  useEffect(() => {
    if (!signedIn) return;
    return onSessionEnded(ended);
  }, [signedIn, ended]);

  if (state.kind === "authenticated") return <>{children(state.user)}</>;
  return (
    <main className={`flex min-h-screen items-center justify-center font-sans text-sm font-semibold ${className}`}>
      <p role="status">{state.kind === "loading" ? "Loading..." : "Redirecting to sign in..."}</p>
    </main>
  );
}

function toDesktopSignIn() {
  markDesktopAuthContext();
  pageRouter.replace(buildLoginPath("/desktop"));
}

function toWebSignIn() {
  pageRouter.replace(buildLoginPath("/"));
}

/** Guards the desktop panel; sign-in started here comes back to "/desktop/". */
export function DesktopAuthGate({ children }: GateProps) {
  return (
    <AuthGate onAnonymous={toDesktopSignIn} className="bg-[#101820] text-white/60">
      {children}
    </AuthGate>
  );
}

/** Guards the dashboard ("/" and "/app/"). */
export function WebAuthGate({ children }: GateProps) {
  return (
    <AuthGate onAnonymous={toWebSignIn} className="bg-gradient-to-b from-[#eef3f1] to-[#dfe8e4] text-[#17212b]/60">
      {children}
    </AuthGate>
  );
}
