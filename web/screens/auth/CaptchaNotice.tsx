/** A static notice: sign-in has no security challenge. */
export function CaptchaNotice() {
  return (
    <main className="flex min-h-screen items-center justify-center bg-[#eef3f0] px-4 font-sans">
      <section className="w-full max-w-[24rem] rounded-2xl bg-white p-6 shadow-lg shadow-[#17212b]/10">
        <p className="text-xs font-semibold uppercase tracking-wider text-[rgb(20,115,95)]">Security check</p>
        <h1 className="mt-1 text-xl font-extrabold tracking-tight">CAPTCHA is disabled</h1>
        <p className="mt-2 text-sm text-[#17212b]/70">Email-code sign-in is currently available without a security challenge.</p>
      </section>
    </main>
  );
}
