// Every generated file of the public site, by its path in the build output.
import { changelogPage } from "./changelog.ts";
import type { Commit } from "./history.ts";
import { escapeHtml, renderPage, type SitePage, type SiteSettings } from "./layout.ts";
import { comparePages } from "./pages/compare.ts";
import { downloadPage } from "./pages/download.ts";
import { featuresPage } from "./pages/features.ts";
import { privacyPage, supportPage, termsPage } from "./pages/help.ts";
import { homePages } from "./pages/home.ts";
import { pricingPage } from "./pages/pricing.ts";
import { useCasePages } from "./pages/useCases.ts";

/** Application routes no search engine should index. */
const PRIVATE_ROUTES = ["/app/", "/desktop/", "/login/", "/auth/"];

export function sitePages(settings: SiteSettings, history: Commit[]): SitePage[] {
  return [
    ...homePages(),
    featuresPage(),
    pricingPage(),
    ...comparePages(),
    ...useCasePages(),
    downloadPage(settings),
    changelogPage(history, settings.version),
    privacyPage(settings),
    termsPage(settings),
    supportPage(settings),
  ];
}

export function sitemap(pages: SitePage[], siteUrl: string): string {
  const urls = pages
    .filter((page) => !page.variantOf)
    .map((page) => `<url><loc>${escapeHtml(siteUrl + page.path)}</loc></url>`)
    .join("\n");
  return `<?xml version="1.0" encoding="UTF-8"?>\n<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n${urls}\n</urlset>\n`;
}

export function robots(siteUrl: string): string {
  return `User-agent: *\n${PRIVATE_ROUTES.map((route) => `Disallow: ${route}\n`).join("")}Allow: /\n\nSitemap: ${siteUrl}/sitemap.xml\n`;
}

/** Output path ("features/index.html") to content. */
export function renderSite(settings: SiteSettings, history: Commit[]): Map<string, string> {
  const pages = sitePages(settings, history);
  const files = new Map(pages.map((page) => [`${page.path.slice(1)}index.html`, renderPage(page, settings)]));
  files.set("sitemap.xml", sitemap(pages, settings.siteUrl));
  files.set("robots.txt", robots(settings.siteUrl));
  return files;
}
