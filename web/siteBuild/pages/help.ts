// Support, privacy and terms: the pages people read when something matters.
import { escapeHtml, type SiteSettings, type SitePage } from "../layout.ts";

/** When the privacy and terms texts last changed. */
const LEGAL_DATE = "2026-12-15";

function contact({ supportEmail }: SiteSettings, subject: string): string {
  const address = escapeHtml(supportEmail);
  return supportEmail
    ? `Write to <a href="mailto:${address}?subject=${encodeURIComponent(subject)}">${address}</a>.`
    : "Ask whoever runs the Zentimo cloud you sign in to.";
}

function legalPage(path: string, title: string, description: string, sections: [string, string][], settings: SiteSettings): SitePage {
  return {
    path,
    title,
    description,
    body: `<div class="wrap page prose">
<h1>${title}</h1>
<p class="lead">${description}</p>
<p class="small">Last changed <time datetime="${LEGAL_DATE}">${LEGAL_DATE}</time>.</p>
${sections.map(([heading, text]) => `<h2>${heading}</h2>\n${text}`).join("\n")}
<h2>Questions</h2>
<p>${contact(settings, title)}</p>
</div>`,
  };
}

export function privacyPage(settings: SiteSettings): SitePage {
  return legalPage(
    "/privacy/",
    "Privacy",
    "What Zentimo keeps about you, where it keeps it, and what it never does.",
    [
      ["What we keep", "<p>Your e-mail address, to send you sign-in codes. Your customers (name, hourly rate, currency), your sessions (customer, start, end, pauses) and the state of your timer, so that they reach your other devices. Your reminder and idle settings stay on your device.</p>"],
      ["Where it is kept", "<p>First on your device, in the app's local database, so the app works offline. Then in the cloud you sign in to: ours on the hosted plan, or your own <code>zentimo-cloud</code> if you host it yourself, in which case nothing reaches us at all.</p>"],
      ["What the app stores in your browser", "<p>The web app keeps your sign-in session in a cookie and your records in the browser's local database. The desktop app keeps the same in its own storage. None of it is used for anything but running the app.</p>"],
      ["What we never do", "<ul><li>We do not sell or share your records.</li><li>We do not track you across sites, and these public pages set no cookies and run no scripts.</li><li>We do not read your records except to keep the service running or when you ask us to help.</li></ul>"],
      ["Deleting your data", "<p>Archived customers and deleted sessions are marked and kept, so reports of the past stay right and every device learns of the change. When you ask us to close your hosted account, we delete everything we hold for it. Your devices keep their local copy until you sign out and clear the app's data.</p>"],
    ],
    settings,
  );
}

export function termsPage(settings: SiteSettings): SitePage {
  return legalPage(
    "/terms/",
    "Terms",
    "The terms of using Zentimo, in plain words.",
    [
      ["Your account", "<p>You sign in with codes sent to your e-mail address; keep that mailbox safe, because anyone who reads it can sign in. One account is for one person.</p>"],
      ["Your records", "<p>What you track is yours. You can export it at any time, and we keep it only to provide the service.</p>"],
      ["The hosted plan", "<p>The hosted plan is paid monthly or yearly in advance and can be cancelled at any time; it then runs until the end of the paid period. We tell you at least 30 days before a price changes.</p>"],
      ["Fair use", "<p>Do not use Zentimo to break the law, to attack the service or other people's accounts, or to overload it on purpose.</p>"],
      ["No guarantee", "<p>We take great care that no minute is lost, and the app keeps a local copy of everything for that reason. Still, the service is provided as it is: check your invoices before you send them. Where the law allows, we are not liable for indirect losses.</p>"],
      ["Changes to these terms", "<p>When these terms change, this page shows the new date, and we tell hosted customers by e-mail before the change applies.</p>"],
    ],
    settings,
  );
}

const QUESTIONS: [string, string, string][] = [
  ["code", "My sign-in code did not arrive", "Codes are valid for a few minutes and a new request replaces the previous code. Check the spam folder, wait a minute, then ask for a new one. On a self-hosted cloud without an e-mail setting, codes land in the server's mailbox folder."],
  ["other-device", "My timer does not show on my other device", "Both devices must be signed in with the same e-mail address. The sync status, under the running customer in the panel and in the dashboard's header, says whether the device is synced, syncing or offline; a change made offline goes out as soon as the device is back online."],
  ["blocked", "A change is shown as held back", "When the cloud refuses a change for good, later changes wait behind it so nothing arrives out of order. Choose Retry, or drop that one change after confirming."],
  ["stopped", "My timer stopped by itself", "Auto-stop ends a running timer at the moment you left when the computer slept, the screen was locked or the app was out of sight for longer than your idle limit. A notice says when it happened. You can change the limit, or switch auto-stop off, in the timer settings."],
  ["reminder", "I get no reminder notifications", "Reminders always appear as a banner in the app. For system notifications and the sound, switch them on in the timer settings and allow notifications when the system asks."],
  ["tray", "I see no time in the menu bar on Linux", "The tray title needs a panel that shows application indicators. Without one, Zentimo runs in its window."],
  ["export", "How do I get my hours into an invoice?", "In the dashboard's Reports panel, choose the period and press Export CSV. The file, time-report.csv, gives hours and amounts by customer and currency."],
];

export function supportPage(settings: SiteSettings): SitePage {
  return {
    path: "/support/",
    title: "Support",
    description: "Answers to the common questions about Zentimo, and how to reach us.",
    body: `<div class="wrap page prose">
<h1>Support</h1>
<p class="lead">Most questions have a short answer. If yours is not here, we are glad to help.</p>
<nav aria-label="Questions on this page"><ul>${QUESTIONS.map(([id, question]) => `<li><a href="#${id}">${question}</a></li>`).join("")}</ul></nav>
${QUESTIONS.map(([id, question, answer]) => `<section aria-labelledby="${id}"><h2 id="${id}">${question}</h2><p>${answer}</p></section>`).join("\n")}
<section aria-labelledby="contact"><h2 id="contact">Contact</h2>
<p>${contact(settings, "Zentimo support")} Tell us the version you use (Zentimo ${escapeHtml(settings.version)} is the current one), your device, and what you expected to happen.</p></section>
</div>`,
  };
}
