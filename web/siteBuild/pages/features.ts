import { screenshot, type SitePage } from "../layout.ts";
import { callToAction, cards } from "./parts.ts";

interface FeatureGroup {
  id: string;
  heading: string;
  intro: string;
  items: [string, string][];
}

const GROUPS: FeatureGroup[] = [
  {
    id: "timer",
    heading: "One timer, five moves",
    intro: "Start, pause, resume, stop and switch. That is the whole timer, and it behaves the same on every device.",
    items: [
      ["Paused time is never billed", "A session records its pauses; the billable time is the time between them."],
      ["Switching without gaps", "Switching customers closes the running session and starts the next at the same instant."],
      ["Elapsed time you can trust", "The time is computed from when you started, not counted by a ticking page, so a busy computer never loses seconds."],
    ],
  },
  {
    id: "menu-bar",
    heading: "In the menu bar",
    intro: "The timer is always one glance away and one click from a change.",
    items: [
      ["A ticking title", "The running time shows in the menu bar title and updates every second; a paused timer says so."],
      ["The menu does the work", "Pause, resume and stop from the tray menu, or switch to one of your pinned customers, without opening a window."],
      ["A compact panel", "The desktop panel shows the running customer, the elapsed time and your customers to switch to."],
    ],
  },
  {
    id: "sync",
    heading: "Offline first, synced everywhere",
    intro: "Every change is written on your device first, then sent to the cloud in order.",
    items: [
      ["Works without a connection", "Start, pause and stop offline; the changes wait in a queue and go out when the network returns."],
      ["Within seconds on your other devices", "A timer started on the laptop shows in the browser on another computer a few seconds later."],
      ["Nothing lost, nothing doubled", "Each change is delivered once, even when the connection drops in the middle of sending it."],
    ],
  },
  {
    id: "reminders",
    heading: "Reminders and auto-stop",
    intro: "For the two classic mistakes: forgetting to start, and forgetting to stop.",
    items: [
      ["A reminder when nothing runs", "After a while without a timer, a banner reminds you, with a button that starts one; with your permission a system notification and a sound join it."],
      ["Auto-stop at the moment you left", "When the computer slept, the screen was locked or the app sat out of sight for longer than your idle limit, a running timer can stop at the moment you left, and you are told why."],
      ["Your settings", "When the reminder comes and how often it repeats, the idle limit, and which signals count as leaving (sleep, a locked screen, the app out of sight) are yours to choose."],
    ],
  },
  {
    id: "reports",
    heading: "Customers, sessions and reports",
    intro: "The dashboard is where the tracked time becomes an invoice.",
    items: [
      ["Customers with rates", "Each customer has an hourly rate and a currency; pin the regular ones, archive the old ones without losing their history."],
      ["Sessions you can correct", "Add a session you forgot to time, fix one you left running, delete a mistake."],
      ["Hours and amounts", "Reports by customer and by currency for any period, exported as time-report.csv."],
    ],
  },
  {
    id: "anywhere",
    heading: "Wherever you work",
    intro: "The same pages run in the desktop app and in any current browser.",
    items: [
      ["Desktop and browser", "A desktop app for macOS (and Linux), and the full dashboard and timer in a browser."],
      ["Sign in with a code", "No password to remember: we e-mail you a one-time code."],
      ["Host it yourself", "zentimo-cloud, the sync server, runs on your own machine if you prefer to keep your records there."],
    ],
  },
];

export function featuresPage(): SitePage {
  const sections = GROUPS.map(
    ({ id, heading, intro, items }) => `<section class="wrap band" aria-labelledby="${id}">
<h2 id="${id}">${heading}</h2>
<p>${intro}</p>
${cards(items.map(([title, text]) => ({ title, text })))}
</section>`,
  );
  return {
    path: "/features/",
    title: "Features",
    description: "Everything Zentimo does: one timer across devices, the menu-bar title, offline work with sync, reminders and auto-stop, customers with rates, reports and CSV export.",
    body: `<div class="wrap page">
<h1>Features</h1>
<p class="lead">A small set of things, done carefully: one timer that follows you, and the records to bill from.</p>
</div>
${sections.slice(0, 2).join("\n")}
<div class="wrap band">${screenshot("panel", "The desktop panel, the app's compact window.")}</div>
${sections.slice(2, 5).join("\n")}
<div class="wrap band">${screenshot("dashboard", "The dashboard: customers, sessions and reports.")}</div>
${sections.slice(5).join("\n")}
${callToAction()}`,
  };
}
