// Zentimo beside the ways people track their time today. No product is named: the comparison is
// with a way of working, fairly, including when that way is enough.
import type { SitePage } from "../layout.ts";
import { callToAction, cards, COMPARISONS } from "./parts.ts";

interface Comparison {
  slug: string;
  /** The other way, as a table column heading. */
  other: string;
  title: string;
  lead: string;
  /** Topic, the other way, Zentimo. */
  rows: [string, string, string][];
  enough: string;
  moving: string;
}

const COMPARISON_PAGES: Comparison[] = [
  {
    slug: "spreadsheets",
    other: "A spreadsheet",
    title: "Zentimo and a spreadsheet",
    lead: "A spreadsheet is where most of us start: a row per job, a formula for the total. It works until the rows are typed from memory at the end of the day.",
    rows: [
      ["Recording time", "Typed in afterwards, often rounded and from memory.", "Recorded as you work: start, pause, resume, stop."],
      ["Pauses", "Subtracted by hand, when remembered.", "Kept in the session and never billed."],
      ["Switching customers", "A new row and two times to type.", "One click; the next session starts at the same instant."],
      ["Rates and currencies", "Formulas per row that break when a column moves.", "A rate and a currency per customer; totals kept apart by currency."],
      ["On several devices", "One file, and conflicts when two copies are edited.", "One timer that shows on every device within seconds."],
      ["Without a connection", "Works, if the file is on this computer.", "Works; changes sync when the network returns."],
      ["A forgotten timer", "Not a risk, since nothing runs; forgotten work is.", "A reminder when nothing runs, and auto-stop at the moment you left."],
      ["Getting the numbers out", "Already a table.", "Reports by customer and currency, and a CSV export."],
    ],
    enough: "A spreadsheet is enough when you work for one customer at a fixed monthly fee, or log a handful of long days a month. Nothing needs to run while you work.",
    moving: "Keep your spreadsheet for the past and start the next job in Zentimo. At the end of the month, export the report as CSV and paste it into the sheet if you like to keep everything there.",
  },
  {
    slug: "generic-timers",
    other: "A generic timer",
    title: "Zentimo and a generic timer",
    lead: "A stopwatch on the phone or a timer widget on the desktop measures time well. It does not know whom the time belongs to, or keep it once it is reset.",
    rows: [
      ["Recording time", "Start and stop, then write the result down somewhere.", "Start and stop; the session is stored with its customer."],
      ["Pauses", "Pausing works; the pause leaves no record.", "Pauses are part of the session and never billed."],
      ["Switching customers", "Stop, note the time, reset, start again.", "One click; the next session starts at the same instant."],
      ["Rates and currencies", "None: time only.", "A rate and a currency per customer; amounts in every report."],
      ["On several devices", "Each device has its own timer.", "One timer that shows on every device within seconds."],
      ["Without a connection", "Works.", "Works; changes sync when the network returns."],
      ["A forgotten timer", "Runs on, and the result is wrong.", "A reminder when nothing runs, and auto-stop at the moment you left."],
      ["Getting the numbers out", "Whatever you wrote down.", "Reports by customer and currency, and a CSV export."],
    ],
    enough: "A generic timer is enough for timing one task at a time when the total goes nowhere else: a workout, a focus block, an exam.",
    moving: "Use Zentimo the way you used the timer (start, pause, stop) and add the customer once. The rest follows from that.",
  },
  {
    slug: "paper-notes",
    other: "Paper notes",
    title: "Zentimo and paper notes",
    lead: "A notebook beside the keyboard with start and end times is honest and simple. Adding it up at the end of the month is neither.",
    rows: [
      ["Recording time", "Written down at the start and the end, when you remember.", "One click at the start and one at the end."],
      ["Pauses", "Crossed out and rewritten, or forgotten.", "Kept in the session and never billed."],
      ["Switching customers", "A new line and the time from the clock.", "One click; the next session starts at the same instant."],
      ["Rates and currencies", "Multiplied by hand at invoice time.", "A rate and a currency per customer; amounts computed for you."],
      ["On several devices", "Wherever the notebook is.", "One timer that shows on every device within seconds."],
      ["Without a connection", "Always works.", "Works; changes sync when the network returns."],
      ["A forgotten timer", "Nothing runs; a forgotten end time becomes a guess.", "A reminder when nothing runs, and auto-stop at the moment you left."],
      ["Getting the numbers out", "Added up by hand, line by line.", "Reports by customer and currency, and a CSV export."],
    ],
    enough: "Paper is enough when you rarely bill by the hour, or when the notebook is the one thing you never forget.",
    moving: "Copy this month's open jobs into Zentimo as customers, and add the sessions you already noted in the dashboard. From then on, the timer writes the notes.",
  },
];

function comparisonPage({ slug, other, title, lead, rows, enough, moving }: Comparison): SitePage {
  // Explicit roles keep the table a table for screen readers when phones show its rows as blocks.
  const tableRows = rows
    .map(([topic, theirs, ours]) => `<tr role="row"><th role="rowheader" scope="row">${topic}</th><td role="cell" data-label="${other}">${theirs}</td><td role="cell" data-label="Zentimo">${ours}</td></tr>`)
    .join("\n");
  return {
    path: `/compare/${slug}/`,
    title,
    description: `${lead} How Zentimo compares, and when ${other.toLowerCase()} is enough.`,
    body: `<div class="wrap page">
<p class="eyebrow"><a href="/compare/">Compare</a></p>
<h1>${title}</h1>
<p class="lead">${lead}</p>
<div class="table-panel panel">
<table role="table">
<caption>${other} and Zentimo, topic by topic</caption>
<thead role="rowgroup"><tr role="row"><th role="columnheader" scope="col">Topic</th><th role="columnheader" scope="col">${other}</th><th role="columnheader" scope="col">Zentimo</th></tr></thead>
<tbody role="rowgroup">
${tableRows}
</tbody>
</table>
</div>
<section class="band" aria-labelledby="enough"><h2 id="enough">When ${other.toLowerCase()} is enough</h2><p>${enough}</p></section>
<section class="band" aria-labelledby="moving"><h2 id="moving">Moving over</h2><p>${moving}</p></section>
</div>
${callToAction()}`,
  };
}

export function comparePages(): SitePage[] {
  return [
    {
      path: "/compare/",
      title: "Compare",
      description: "Zentimo beside the ways people track their time today: spreadsheets, generic timers and paper notes.",
      body: `<div class="wrap page">
<h1>Compare</h1>
<p class="lead">Most people who come to Zentimo already track their time somehow. Here is how it compares with the usual ways, and when you do not need it.</p>
${cards(COMPARISONS, 2)}
</div>
${callToAction()}`,
    },
    ...COMPARISON_PAGES.map(comparisonPage),
  ];
}
