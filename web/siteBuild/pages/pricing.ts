import type { SitePage } from "../layout.ts";
import { callToAction } from "./parts.ts";

interface Plan {
  name: string;
  price: string;
  per: string;
  summary: string;
  includes: string[];
  action: [string, string];
}

const PLANS: Plan[] = [
  {
    name: "Self-hosted",
    price: "Free",
    per: "for good",
    summary: "The app with your own sync server, zentimo-cloud, on a machine of yours.",
    includes: ["Every feature of the app", "Unlimited customers and sessions", "Your records stay on your machine", "Sign-in codes through your own mail server"],
    action: ["/download/#self-host", "Set up your own cloud"],
  },
  {
    name: "Hosted",
    price: "$6",
    per: "per month, or $60 a year",
    summary: "The app with sync hosted by us: nothing to install beyond the app, or nothing at all in a browser.",
    includes: ["Every feature of the app", "Unlimited customers and sessions", "Sync across all your devices", "The web app in any browser"],
    action: ["/app/", "Start in your browser"],
  },
];

const QUESTIONS: [string, string][] = [
  ["Do I need the desktop app?", "No. The dashboard and the timer run in any current browser. The desktop app adds the ticking menu-bar title, the tray menu and system notifications."],
  ["Are there limits on customers, sessions or devices?", "No. Both plans have every feature and no limits."],
  ["What happens to my data if I stop paying?", "Your records stay on your devices, and the dashboard exports them as CSV. The privacy page says how long we keep the hosted copy."],
  ["Can I move from hosted to self-hosted?", "Yes. Records stay in the cloud they were made in, so export your reports as CSV to keep them, then set up zentimo-cloud and sign in to it."],
];

export function pricingPage(): SitePage {
  const plans = PLANS.map(
    ({ name, price, per, summary, includes, action: [href, label] }) => `<section class="panel plan" aria-labelledby="plan-${name.toLowerCase()}">
<h2 id="plan-${name.toLowerCase()}">${name}</h2>
<p class="price"><strong>${price}</strong> <span>${per}</span></p>
<p>${summary}</p>
<ul class="checks">${includes.map((item) => `<li>${item}</li>`).join("")}</ul>
<p><a class="button" href="${href}">${label}</a></p>
</section>`,
  ).join("\n");
  return {
    path: "/pricing/",
    title: "Pricing",
    description: "Zentimo is free when you host the sync yourself, and $6 a month when we host it. Every feature in both.",
    body: `<div class="wrap page">
<h1>Pricing</h1>
<p class="lead">Every feature in both plans. The only difference is who runs the sync server.</p>
<div class="plans">
${plans}
</div>
<section class="band" aria-labelledby="questions">
<h2 id="questions">Questions</h2>
<dl class="faq">
${QUESTIONS.map(([q, a]) => `<dt>${q}</dt><dd>${a}</dd>`).join("\n")}
</dl>
</section>
</div>
${callToAction()}`,
  };
}
