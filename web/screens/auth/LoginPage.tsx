import "@fontsource/inter/800.css";
import { useEffect } from "react";
import { markDesktopAuthContext, resolveAuthNextPath } from "../../core/auth/nextPath";
import { VersionPill } from "../../ui/VersionPill";
import { ZentimoBrand } from "../../ui/ZentimoBrand";
import { EmailCodeForm } from "./EmailCodeForm";

/** The sign-in form for the page's "next" parameter; sign-in bound for the desktop panel is remembered. */
export function LoginPageClient() {
  const nextPath = resolveAuthNextPath(new URLSearchParams(window.location.search).get("next"));
  useEffect(() => {
    if (nextPath === "/desktop/") markDesktopAuthContext();
  }, [nextPath]);
  return <EmailCodeForm nextPath={nextPath} />;
}

export function LoginPage() {
  return (
    <main className="min-h-screen bg-[#101820] px-4 py-10 font-sans text-white sm:py-16">
      <div className="mx-auto flex w-full max-w-[28rem] flex-col gap-5">
        <header className="flex items-center justify-between gap-3">
          <ZentimoBrand large />
          <VersionPill />
        </header>

        <section aria-labelledby="sign-in-heading" className="rounded-2xl bg-white p-6 text-[#17212b] shadow-xl shadow-black/30">
          <p className="text-xs font-semibold uppercase tracking-wider text-[rgb(20,115,95)]">Account access</p>
          <h1 id="sign-in-heading" className="mt-1 text-2xl font-extrabold tracking-tight">
            Sign in to Zentimo
          </h1>
          <p className="mt-1.5 text-sm text-[#17212b]/70">Enter your email and code to open the compact desktop timer.</p>
          <LoginPageClient />
        </section>

        <details className="group rounded-xl border border-white/10 bg-white/5 px-4 py-3 text-sm text-white/70">
          <summary className="cursor-pointer font-semibold text-white/90 marker:text-white/50">About Zentimo</summary>
          <p className="mt-2 leading-relaxed">Professional time tracking by Brakwell, with one active timer across supported devices.</p>
        </details>
      </div>
    </main>
  );
}
