// The home page and its variants: the same page under a different opening message.
import { screenshot, type SitePage } from "../layout.ts";
import { callToAction, cards, COMPARISONS } from "./parts.ts";
import { USE_CASE_CARDS } from "./useCases.ts";

interface Opening {
  eyebrow: string;
  headline: string;
  lead: string;
}

const DEFAULT_OPENING: Opening = {
  eyebrow: "Time tracking for independent professionals",
  headline: "One timer that follows you across devices",
  lead: "Zentimo lives in your menu bar. Start it for a customer, pause it for lunch, switch when the next call begins. It never loses a minute and never bills a paused one.",
};

/** Slug of each variant and the opening it tries. */
export const HOME_VARIANTS: Record<string, Opening> = {
  billing: {
    eyebrow: "Honest invoices",
    headline: "Bill every minute you worked, and not one more",
    lead: "Paused time is never counted, switching customers closes one session and opens the next at the same instant, and a forgotten timer stops at the moment you left.",
  },
  offline: {
    eyebrow: "Works without a connection",
    headline: "Track time on the train, sync when you arrive",
    lead: "Every start, pause and stop is written on your device first. Zentimo carries on offline and brings every change to your other devices when the network returns.",
  },
  "self-hosted": {
    eyebrow: "Your records, your server",
    headline: "A time tracker whose cloud can be your own machine",
    lead: "Run zentimo-cloud beside the app and keep your customers and sessions at home, or let us host the sync. The app is the same either way.",
  },
};

const HIGHLIGHTS = cards([
  { title: "The running time in your menu bar", text: "The title ticks every second. Pause, resume, stop or switch to a pinned customer from the menu, without opening a window." },
  { title: "Paused time is never billed", text: "A pause ends the billable stretch; resuming starts the next. Reports add up only the time you worked." },
  { title: "Switch in one click", text: "Switching closes the running session and starts the next customer's at the same instant: no gap, no overlap." },
  { title: "Works offline", text: "Changes are saved on your device first and queued, so a lost connection never costs you a session." },
  { title: "One timer on every device", text: "Start on your laptop, pause from the browser on another computer: the timer shows there within seconds." },
  { title: "Reminders and auto-stop", text: "A gentle reminder when no timer runs, and a timer left running while your computer slept stops at the moment you left." },
]);

function homePage(path: string, opening: Opening, variantOf?: string): SitePage {
  return {
    path,
    title: "Time tracking that never loses a minute",
    description: `${opening.headline}. ${opening.lead}`,
    variantOf,
    body: `<section class="hero">
<div class="wrap hero-grid">
<div>
<p class="eyebrow">${opening.eyebrow}</p>
<h1>${opening.headline}</h1>
<p class="lead">${opening.lead}</p>
<p class="actions"><a class="button" href="/download/">Download Zentimo</a> <a class="button secondary" href="/app/">Use it in your browser</a></p>
<p class="small">Free to self-host. macOS 11 or later on Apple silicon, Linux, and any current browser.</p>
</div>
${screenshot("panel", "The desktop panel with a running timer.", { eager: true })}
</div>
</section>
<section class="wrap band" aria-labelledby="how">
<h2 id="how">How it works</h2>
<ol class="steps">
<li><h3>Add your customers</h3><p>Each with an hourly rate and a currency. Pin the ones you work for most.</p></li>
<li><h3>Press start</h3><p>From the panel, the dashboard or the menu bar. Pause, resume, stop, or switch to the next customer.</p></li>
<li><h3>Bill what you worked</h3><p>Hours and amounts by customer and currency for any period, ready as a CSV file.</p></li>
</ol>
</section>
<section class="wrap band" aria-labelledby="why">
<h2 id="why">Made for the way you actually work</h2>
${HIGHLIGHTS}
<p><a href="/features/">See every feature</a></p>
</section>
<section class="wrap band split" aria-labelledby="reports">
<div>
<h2 id="reports">Reports you can put on an invoice</h2>
<p>The dashboard lists your sessions, lets you add the one you forgot and correct the one you left running, and adds everything up by customer and currency. Amounts in different currencies are never mixed.</p>
<p><a href="/features/#reports">More about reports</a></p>
</div>
${screenshot("dashboard", "The dashboard in a browser.")}
</section>
<section class="wrap band" aria-labelledby="who">
<h2 id="who">Who uses Zentimo</h2>
${cards(USE_CASE_CARDS)}
</section>
<section class="wrap band" aria-labelledby="today">
<h2 id="today">Tracking time another way today?</h2>
${cards(COMPARISONS)}
</section>
${callToAction()}`,
  };
}

export function homePages(): SitePage[] {
  return [
    homePage("/home/", DEFAULT_OPENING),
    ...Object.entries(HOME_VARIANTS).map(([slug, opening]) => homePage(`/home/${slug}/`, opening, "/home/")),
  ];
}
