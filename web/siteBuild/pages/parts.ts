// Pieces of content more than one page shows.

export interface Card {
  title: string;
  text: string;
  href?: string;
}

/** A grid of white cards, each a heading and a paragraph, the heading a link when the card has one. */
export function cards(items: Card[], headingLevel: 2 | 3 = 3): string {
  const h = `h${headingLevel}`;
  return `<ul class="cards">${items
    .map(({ title, text, href }) => `<li class="panel"><${h}>${href ? `<a href="${href}">${title}</a>` : title}</${h}><p>${text}</p></li>`)
    .join("\n")}</ul>`;
}

/** The closing invitation at the foot of most pages. */
export function callToAction(): string {
  return `<section class="wrap" aria-labelledby="cta-heading"><div class="panel cta">
<h2 id="cta-heading">Start tracking in a minute</h2>
<p>Sign in with an e-mail code, add a customer and press start. No password, no set-up.</p>
<p class="actions"><a class="button" href="/download/">Download Zentimo</a> <a class="button secondary" href="/app/">Use it in your browser</a></p>
</div></section>`;
}

export const COMPARISONS: Card[] = [
  { title: "Zentimo and a spreadsheet", href: "/compare/spreadsheets/", text: "Rows typed at the end of the day against a timer that writes them as you work." },
  { title: "Zentimo and a generic timer", href: "/compare/generic-timers/", text: "A stopwatch knows how long; Zentimo also knows for whom, at what rate, and keeps it." },
  { title: "Zentimo and paper notes", href: "/compare/paper-notes/", text: "Start and end times on a notepad against one click and a report ready for the invoice." },
];
