// Use cases: how one kind of independent professional works with Zentimo.
import type { SitePage } from "../layout.ts";
import { callToAction, cards, type Card } from "./parts.ts";

interface UseCase {
  slug: string;
  who: string;
  summary: string;
  headline: string;
  day: string;
  points: [string, string][];
}

const USE_CASES: UseCase[] = [
  {
    slug: "consultants",
    who: "Consultants",
    summary: "Several clients a day, calls back to back, every hour billed.",
    headline: "For consultants who bill by the hour",
    day: "A call with one client runs into a question from another; the afternoon goes to a report for a third. With Zentimo you switch the timer as the work switches, and the evening's invoice draft is already right.",
    points: [
      ["Switch between clients mid-call", "Pin your regular clients and switch from the menu bar. The previous session closes and the next starts at the same instant."],
      ["Rates per client", "Each customer has their own hourly rate and currency, so the report shows the amount, not just the hours."],
      ["Nothing lost between devices", "Start on the laptop, stop from a browser at the client's office: it is one timer."],
    ],
  },
  {
    slug: "designers",
    who: "Designers",
    summary: "Long focused stretches, revisions, and clients who ask where the hours went.",
    headline: "For designers who lose track of time in the work",
    day: "Deep work is exactly when nobody looks at a timer. Zentimo ticks quietly in the menu bar, reminds you when nothing is running, and stops a forgotten timer at the moment you stepped away.",
    points: [
      ["A timer you can see without looking for it", "The running time sits in the menu bar title; a pause shows at a glance."],
      ["Forgotten timers handled", "When your computer sleeps or you leave for longer than your idle limit, the timer can stop at the moment you left."],
      ["Answers for the client", "Every session is listed with its start, end and pauses, and the report exports as CSV."],
    ],
  },
  {
    slug: "developers",
    who: "Developers",
    summary: "Contract work for a few clients, often offline, always across machines.",
    headline: "For freelance developers on more than one machine",
    day: "Work moves between a laptop, a desktop and a browser on someone else's computer, sometimes without a connection. Zentimo writes every change on the device first and syncs when it can.",
    points: [
      ["Offline first", "Start and stop on a plane; the sessions reach your other devices when the network returns."],
      ["Self-hostable", "Run zentimo-cloud on your own machine and keep every record there."],
      ["Plain data out", "CSV export of any period, by customer and currency."],
    ],
  },
  {
    slug: "translators",
    who: "Translators and writers",
    summary: "Many small jobs for many clients, in more than one currency.",
    headline: "For translators and writers with clients abroad",
    day: "A morning's work may touch three clients in two currencies. Zentimo keeps a rate and a currency per customer and never adds euros to dollars.",
    points: [
      ["A currency per customer", "Totals are kept apart by currency in every report."],
      ["Short jobs count", "Switching costs one click, so a ten-minute revision gets its own session."],
      ["Gentle reminders", "A banner, and if you allow it a notification and a sound, when no timer has run for a while."],
    ],
  },
];

export const USE_CASE_CARDS: Card[] = USE_CASES.map(({ slug, who, summary }) => ({ title: who, text: summary, href: `/use-cases/${slug}/` }));

export function useCasePages(): SitePage[] {
  const index: SitePage = {
    path: "/use-cases/",
    title: "Use cases",
    description: "How consultants, designers, developers, translators and writers track their time with Zentimo.",
    body: `<div class="wrap page">
<h1>Who uses Zentimo</h1>
<p class="lead">Independent professionals who sell their time to more than one customer. A few of them, and how the timer fits their day.</p>
${cards(USE_CASE_CARDS, 2)}
</div>
${callToAction()}`,
  };
  return [
    index,
    ...USE_CASES.map(({ slug, who, headline, day, points }) => ({
      path: `/use-cases/${slug}/`,
      title: `Zentimo for ${who.toLowerCase()}`,
      description: `${headline}. ${day}`,
      body: `<div class="wrap page">
<p class="eyebrow"><a href="/use-cases/">Use cases</a></p>
<h1>${headline}</h1>
<p class="lead">${day}</p>
${cards(points.map(([title, text]) => ({ title, text })), 2)}
</div>
${callToAction()}`,
    })),
  ];
}
