import { APP_VERSION } from "../core/version";

/** Stand-in for a screen that has not been built yet. */
export function PlaceholderPage({ title }: { title: string }) {
  return (
    <main className="min-h-screen bg-gradient-to-b from-[#eef3f1] to-[#dfe8e4] p-8 font-sans">
      <h1 className="text-2xl font-semibold">{title}</h1>
      <p className="mt-2 text-sm opacity-70">Zentimo {APP_VERSION}</p>
    </main>
  );
}
