// Builds the public website pages beside the application's: generated at build time (the changelog
// comes from the version history, the sitemap from the page list), served by the dev server.
import type { Plugin } from "vite";
import { readHistory } from "./history.ts";
import type { SiteSettings } from "./layout.ts";
import { renderSite } from "./site.ts";

function httpAddress(name: string, value: string): URL {
  const url = URL.canParse(value) ? new URL(value) : undefined;
  if (url?.protocol !== "http:" && url?.protocol !== "https:") throw new Error(`${name} must be an http or https address, not "${value}"`);
  return url;
}

/**
 * The site's build settings (ZENTIMO_SITE_URL, ZENTIMO_DOWNLOAD_URL, ZENTIMO_LINUX_DOWNLOAD_URL,
 * ZENTIMO_SUPPORT_EMAIL). The application's pages link the same installers, so a bad address stops the build.
 * The site is published at the root of its origin; without a site address the sitemap names the
 * local cloud's, where `make run` serves the pages.
 */
export function siteSettings(env: Record<string, string | undefined>, version: string): SiteSettings {
  const address = (name: string) => {
    const value = env[name]?.trim();
    return value ? httpAddress(name, value).href : "";
  };
  const supportEmail = env.ZENTIMO_SUPPORT_EMAIL?.trim() ?? "";
  if (supportEmail && !/^[^\s@<>"]+@[^\s@<>"]+\.[^\s@<>"]+$/.test(supportEmail)) throw new Error(`ZENTIMO_SUPPORT_EMAIL is not an e-mail address: "${supportEmail}"`);
  return {
    siteUrl: httpAddress("ZENTIMO_SITE_URL", env.ZENTIMO_SITE_URL?.trim() || "http://127.0.0.1:54321").origin,
    downloadUrl: address("ZENTIMO_DOWNLOAD_URL"),
    linuxDownloadUrl: address("ZENTIMO_LINUX_DOWNLOAD_URL"),
    supportEmail,
    version,
  };
}

export function siteBuild({ repoRoot, version }: { repoRoot: string; version: string }): Plugin {
  let settings: SiteSettings;
  const render = () => renderSite(settings, readHistory(repoRoot));
  return {
    name: "zentimo-site",
    configResolved(config) {
      settings = siteSettings(config.env, version);
    },
    generateBundle() {
      for (const [fileName, source] of render()) this.emitFile({ type: "asset", fileName, source });
    },
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const path = new URL(request.url ?? "/", "http://localhost").pathname;
        if (!/(\/|\.xml|\.txt)$/.test(path)) return next();
        const file = render().get(path.endsWith("/") ? `${path.slice(1)}index.html` : path.slice(1));
        if (file === undefined) return next();
        response.setHeader("Content-Type", path.endsWith("/") ? "text/html" : path.endsWith(".xml") ? "application/xml" : "text/plain");
        response.end(file);
      });
    },
  };
}
