// The frame every public page shares: head, header with the main navigation, footer.

/** What the build knows about the place the site is published. */
export interface SiteSettings {
  /** Absolute origin the pages are published at, without a trailing slash. */
  siteUrl: string;
  /** Address of the macOS installer; empty: the download page says it is not offered here. */
  downloadUrl: string;
  /** Address of the Linux package; empty: the download page tells how to build from source. */
  linuxDownloadUrl: string;
  /** Where support questions go; empty: the support page leaves the address out. */
  supportEmail: string;
  version: string;
}

export interface SitePage {
  /** Route, beginning and ending with "/". */
  path: string;
  /** Text of the <title> before " · Zentimo", also the page's name in the navigation. */
  title: string;
  description: string;
  /** Inner HTML of <main>; begins with the page's one <h1>. */
  body: string;
  /** The page this one is a variant of: named as canonical and left out of the sitemap. */
  variantOf?: string;
}

const HTML_ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/** Text made safe for HTML content and quoted attributes. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

const MAIN_NAV: ReadonlyArray<readonly [string, string]> = [
  ["/features/", "Features"],
  ["/pricing/", "Pricing"],
  ["/compare/", "Compare"],
  ["/use-cases/", "Use cases"],
  ["/download/", "Download"],
];

const FOOTER_NAV: ReadonlyArray<readonly [string, ReadonlyArray<readonly [string, string]>]> = [
  ["Product", [["/features/", "Features"], ["/pricing/", "Pricing"], ["/download/", "Download"], ["/changelog/", "Changelog"]]],
  ["Compare", [["/compare/spreadsheets/", "Spreadsheets"], ["/compare/generic-timers/", "Generic timers"], ["/compare/paper-notes/", "Paper notes"]]],
  ["Help", [["/support/", "Support"], ["/privacy/", "Privacy"], ["/terms/", "Terms"]]],
];

/** The product mark, a stopwatch around a "Z"; decorative beside the name. */
export const LOGO_SVG =
  '<svg aria-hidden="true" focusable="false" viewBox="0 0 24 24" width="28" height="28" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"><path d="M10 1.75h4M12 1.75v2.5"/><circle cx="12" cy="13.5" r="8.75"/><path d="M8.75 10.25h6.5l-6.5 6.5h6.5"/></svg>';

function navLink(currentPath: string, [href, label]: readonly [string, string]): string {
  const current = currentPath.startsWith(href) ? ' aria-current="page"' : "";
  return `<li><a href="${href}"${current}>${label}</a></li>`;
}

export function renderPage(page: SitePage, settings: SiteSettings): string {
  const canonical = `${settings.siteUrl}${page.variantOf ?? page.path}`;
  const title = `${page.title} · Zentimo`;
  const footerGroups = FOOTER_NAV.map(
    ([heading, links]) => `<div><h2>${heading}</h2><ul>${links.map((link) => navLink(page.path, link)).join("")}</ul></div>`,
  ).join("");
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<meta name="description" content="${escapeHtml(page.description)}">
<link rel="canonical" href="${escapeHtml(canonical)}">
<meta property="og:title" content="${escapeHtml(title)}">
<meta property="og:description" content="${escapeHtml(page.description)}">
<meta property="og:image" content="${escapeHtml(settings.siteUrl)}/screenshots/dashboard.png">
<meta name="theme-color" content="#14735f">
<link rel="icon" href="/icon.svg" type="image/svg+xml">
<link rel="manifest" href="/manifest.webmanifest">
<link rel="stylesheet" href="/site.css">
</head>
<body>
<a class="skip-link" href="#main">Skip to content</a>
<header class="site-header">
<div class="wrap">
<a class="brand" href="/home/">${LOGO_SVG}<span>Zentimo</span></a>
<nav aria-label="Main"><ul>${MAIN_NAV.map((link) => navLink(page.path, link)).join("")}</ul></nav>
<a class="button" href="/app/">Open the app</a>
</div>
</header>
<main id="main" tabindex="-1">
${page.body.trim()}
</main>
<footer class="site-footer">
<div class="wrap">
<nav aria-label="Footer">${footerGroups}</nav>
<p>Zentimo ${escapeHtml(settings.version)}. A menu-bar time tracker for independent professionals.</p>
</div>
</footer>
</body>
</html>
`;
}

/** Each screenshot the capture script takes, with the size it is taken at and what it shows of the demo account. */
export const SCREENSHOTS = {
  panel: { width: 420, height: 760, alt: "The desktop timer panel: a session for Meadow Street Clinic running for 1 hour 24 minutes, with Pause and Stop, and the pinned customers to switch to." },
  dashboard: { width: 1440, height: 900, alt: "The dashboard: the running session, the customers to switch to, the history of sessions, and today's report with hours and amounts by customer and separate totals in euros, pounds and dollars." },
} as const;

export type ScreenshotName = keyof typeof SCREENSHOTS;

export function screenshot(name: ScreenshotName, caption: string, { eager = false } = {}): string {
  const { width, height, alt } = SCREENSHOTS[name];
  const loading = eager ? "" : ' loading="lazy"';
  return `<figure class="shot shot-${name}"><img src="/screenshots/${name}.png" width="${width}" height="${height}" alt="${escapeHtml(alt)}"${loading}><figcaption>${caption}</figcaption></figure>`;
}
