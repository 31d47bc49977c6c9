// @vitest-environment jsdom
// The public site as the build ships it: generated pages, the static files beside them and the
// application's routes. Checks weight, links, the sitemap and what a screen reader relies on.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { HISTORY_LIMIT, type Commit } from "./history.ts";
import { SCREENSHOTS, type SiteSettings } from "./layout.ts";
import { siteSettings } from "./plugin.ts";
import { renderSite, sitePages } from "./site.ts";

const webDir = resolve(import.meta.dirname, "..");
const staticDir = join(webDir, "site");

function filesUnder(root: string, dir = root): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(root, path) : [relative(root, path)];
  });
}

const settings: SiteSettings = { siteUrl: "https://zentimo.example", downloadUrl: "https://downloads.example/Zentimo.dmg", linuxDownloadUrl: "https://downloads.example/zentimo.deb", supportEmail: "help@zentimo.example", version: "1.2.3" };
const history: Commit[] = [
  { hash: "b", date: "2026-12-15", subject: "Timer: switch closes the running session" },
  { hash: "a", date: "2026-12-14", subject: "Repository foundations", setsVersion: "1.2.3" },
];

const generated = renderSite(settings, history);
const staticFiles = filesUnder(staticDir);
const appRoutes = filesUnder(join(webDir, "pages")).filter((f) => f.endsWith(".html"));
const shipped = new Set([...generated.keys(), ...staticFiles, ...appRoutes]);
const htmlPages = [...generated].filter(([file]) => file.endsWith(".html"));
const css = readFileSync(join(staticDir, "site.css"), "utf8");
const parse = (html: string) => new DOMParser().parseFromString(html, "text/html");
const documents = new Map(htmlPages.map(([file, html]) => [file, parse(html)]));

/** The shipped file a root-relative address names, as the servers resolve it. */
function fileFor(address: string): string {
  const path = decodeURIComponent(new URL(address, "https://site.test").pathname).slice(1);
  return path === "" || path.endsWith("/") ? `${path}index.html` : path;
}

describe("every page", () => {
  it.each(htmlPages)("%s is light: under 50 KB with the stylesheet, no scripts, nothing from elsewhere", (_file, html) => {
    expect(Buffer.byteLength(html) + Buffer.byteLength(css)).toBeLessThan(50 * 1024);
    expect(html).not.toMatch(/<script|\son[a-z]+=|<iframe|<object|@import/i);
    const document = parse(html);
    const loaded = [...document.querySelectorAll("[src], link[href]:not([rel=canonical])")].map((el) => el.getAttribute("src") ?? el.getAttribute("href")!);
    expect(loaded.filter((address) => !address.startsWith("/"))).toEqual([]);
  });

  it.each(htmlPages)("%s has its landmarks, a skip link first, one h1 and no skipped heading level", (_file, html) => {
    const document = parse(html);
    expect(document.documentElement.lang).toBe("en");
    expect(document.title).toMatch(/ · Zentimo$/);
    expect(document.querySelector('meta[name="description"]')?.getAttribute("content")).toBeTruthy();
    const firstLink = document.querySelector("body a");
    expect(firstLink?.getAttribute("href")).toBe("#main");
    expect(document.querySelector("#main")?.tagName).toBe("MAIN");
    expect(document.querySelectorAll("body > header, body > main, body > footer")).toHaveLength(3);
    for (const nav of document.querySelectorAll("nav")) expect(nav.getAttribute("aria-label")).toBeTruthy();

    const levels = [...document.querySelectorAll("main h1, main h2, main h3, main h4, footer h2")].map((h) => Number(h.tagName[1]));
    expect(levels.filter((level) => level === 1)).toHaveLength(1);
    expect(levels[0]).toBe(1);
    levels.forEach((level, i) => i > 0 && expect(level, `heading ${i} of ${levels}`).toBeLessThanOrEqual(levels[i - 1] + 1));
  });

  it.each(htmlPages)("%s names every image, link and labelled region, and repeats no id", (_file, html) => {
    const document = parse(html);
    for (const img of document.querySelectorAll("img")) {
      expect(img.getAttribute("alt")?.trim()).toBeTruthy();
      expect(Number(img.getAttribute("width")) * Number(img.getAttribute("height"))).toBeGreaterThan(0);
    }
    for (const link of document.querySelectorAll("a")) expect(link.textContent?.trim() || link.getAttribute("aria-label")).toBeTruthy();
    const ids = [...document.querySelectorAll("[id]")].map((el) => el.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const labelled of document.querySelectorAll("[aria-labelledby]")) expect(document.getElementById(labelled.getAttribute("aria-labelledby")!)).not.toBeNull();
    for (const table of document.querySelectorAll("table")) {
      expect(table.querySelector("caption")?.textContent).toBeTruthy();
      expect([...table.querySelectorAll("th")].every((th) => th.getAttribute("scope"))).toBe(true);
    }
  });

  it("stays light with the longest changelog the build reads: every commit on its own day, every subject at its limit", () => {
    const longest = Array.from({ length: HISTORY_LIMIT }, (_, i): Commit => ({ hash: `${i}`, date: new Date(Date.UTC(2026, 0, 1) - i * 86_400_000).toISOString().slice(0, 10), subject: "ä".repeat(400) }));
    const html = renderSite(settings, longest).get("changelog/index.html")!;
    expect(Buffer.byteLength(html) + Buffer.byteLength(css)).toBeLessThan(50 * 1024);
  });

  it("has a title of its own", () => {
    const titles = [...documents].filter(([file]) => !file.startsWith("home/") || file === "home/index.html").map(([, d]) => d.title);
    expect(new Set(titles).size).toBe(titles.length);
  });
});

describe("links", () => {
  const links = htmlPages.flatMap(([file]) =>
    [...documents.get(file)!.querySelectorAll("a[href], [src], link[href]:not([rel=canonical])")].map((el) => [file, el.getAttribute("href") ?? el.getAttribute("src")!] as const),
  );

  it("lead to a file of the build, and fragments to an element of the page they name", () => {
    const broken = links.filter(([file, address]) => {
      if (/^(https?:|mailto:)/.test(address)) return false;
      const target = address.startsWith("#") ? file : fileFor(address);
      if (!shipped.has(target)) return true;
      const fragment = new URL(address, "https://site.test").hash.slice(1);
      return fragment !== "" && !documents.get(target)?.getElementById(fragment);
    });
    expect(broken).toEqual([]);
  });

  it("leave the site only for the downloads, the canonical address and mail to support", () => {
    const external = new Set(links.map(([, address]) => address.replace(/\?.*/, "")).filter((address) => /^[a-z]+:/.test(address)));
    expect([...external].sort()).toEqual([settings.downloadUrl, settings.linuxDownloadUrl, `mailto:${settings.supportEmail}`].sort());
  });

  it("generated files take no place of a static file or an application page", () => {
    expect([...generated.keys()].filter((file) => staticFiles.includes(file) || appRoutes.includes(file))).toEqual([]);
  });
});

describe("sitemap and robots", () => {
  const locations = [...generated.get("sitemap.xml")!.matchAll(/<loc>([^<]+)<\/loc>/g)].map((m) => m[1]);

  it("list every page but the home variants, each once and each in the build", () => {
    expect(locations.every((loc) => loc.startsWith(`${settings.siteUrl}/`))).toBe(true);
    expect(locations.filter((loc) => !shipped.has(fileFor(loc)))).toEqual([]);
    const pages = sitePages(settings, history);
    expect(locations.sort()).toEqual(pages.filter((page) => !page.variantOf).map((page) => settings.siteUrl + page.path).sort());
    expect(pages.filter((page) => page.variantOf).map((page) => page.path)).toEqual(["/home/billing/", "/home/offline/", "/home/self-hosted/"]);
  });

  it("variants name the home page as canonical", () => {
    const canonical = (file: string) => documents.get(file)!.querySelector('link[rel="canonical"]')!.getAttribute("href");
    expect(canonical("home/offline/index.html")).toBe(`${settings.siteUrl}/home/`);
    expect(canonical("pricing/index.html")).toBe(`${settings.siteUrl}/pricing/`);
  });

  it("robots keep crawlers out of the application and point at the sitemap", () => {
    const robots = generated.get("robots.txt")!;
    expect(robots).toContain(`Sitemap: ${settings.siteUrl}/sitemap.xml`);
    for (const route of ["/app/", "/desktop/", "/login/", "/auth/"]) expect(robots).toContain(`Disallow: ${route}\n`);
  });
});

describe("static files", () => {
  it("the manifest starts the application and its icons exist", () => {
    const manifest = JSON.parse(readFileSync(join(staticDir, "manifest.webmanifest"), "utf8"));
    expect(shipped.has(fileFor(manifest.start_url))).toBe(true);
    expect(manifest.icons.map((icon: { src: string }) => shipped.has(fileFor(icon.src)))).toEqual(manifest.icons.map(() => true));
  });

  it.each(Object.entries(SCREENSHOTS))("the %s screenshot is a PNG of the size the pages give it", (name, { width, height }) => {
    const png = readFileSync(join(staticDir, "screenshots", `${name}.png`));
    expect(png.subarray(1, 4).toString()).toBe("PNG");
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([width, height]);
  });

  it("the stylesheet fetches no fonts and its colour pairs meet WCAG AA contrast", () => {
    expect(css).not.toMatch(/url\(|@import|@font-face/);
    const colour = (name: string) => {
      const found = new RegExp(`--${name}: rgb\\((\\d+) (\\d+) (\\d+)\\)`).exec(css);
      if (!found) throw new Error(`no colour --${name}`);
      return found.slice(1).map(Number);
    };
    const luminance = (rgb: number[]) => {
      const [r, g, b] = rgb.map((c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = (a: string, b: string) => {
      const [light, dark] = [luminance(colour(a)), luminance(colour(b))].sort((x, y) => y - x);
      return (light + 0.05) / (dark + 0.05);
    };
    const pairs = [
      ["text", "panel"], ["text", "surface-bottom"], ["muted", "panel"], ["muted", "surface-bottom"], ["muted", "primary-soft"],
      ["primary", "panel"], ["primary", "surface-bottom"], ["primary", "primary-soft"], ["primary-hover", "primary-soft"], ["text", "code"],
      ["on-primary", "primary"], ["on-primary", "primary-hover"], ["header-text", "header"], ["header-muted", "header"],
    ];
    expect(pairs.filter(([a, b]) => contrast(a, b) < 4.5)).toEqual([]);
  });
});

describe("build settings", () => {
  it.each([
    [{}, { siteUrl: "http://127.0.0.1:54321", downloadUrl: "", supportEmail: "" }],
    [{ ZENTIMO_SITE_URL: " https://zentimo.example/ ", ZENTIMO_SUPPORT_EMAIL: "help@zentimo.example" }, { siteUrl: "https://zentimo.example", supportEmail: "help@zentimo.example" }],
    [{ ZENTIMO_SITE_URL: "https://zentimo.example/some/path" }, { siteUrl: "https://zentimo.example" }],
    [{ ZENTIMO_DOWNLOAD_URL: "https://downloads.example/Zentimo 1.dmg" }, { downloadUrl: "https://downloads.example/Zentimo%201.dmg", linuxDownloadUrl: "" }],
    [{ ZENTIMO_LINUX_DOWNLOAD_URL: "https://downloads.example/zentimo.deb" }, { downloadUrl: "", linuxDownloadUrl: "https://downloads.example/zentimo.deb" }],
  ])("%j gives %j", (env, expected) => {
    expect(siteSettings(env, "1.2.3")).toMatchObject(expected);
  });

  it.each([
    [{ ZENTIMO_SITE_URL: "zentimo.example" }, /ZENTIMO_SITE_URL must be an http or https address/],
    [{ ZENTIMO_DOWNLOAD_URL: "javascript:alert(1)" }, /ZENTIMO_DOWNLOAD_URL must be an http or https address/],
    [{ ZENTIMO_LINUX_DOWNLOAD_URL: "javascript:alert(1)" }, /ZENTIMO_LINUX_DOWNLOAD_URL must be an http or https address/],
    [{ ZENTIMO_SUPPORT_EMAIL: '"><b>@x.y' }, /ZENTIMO_SUPPORT_EMAIL is not an e-mail address/],
  ])("refuses %j", (env, message) => {
    expect(() => siteSettings(env, "1.2.3")).toThrow(message);
  });

  it("without a download address or support address the pages say so instead of linking", () => {
    expect(renderSite(settings, []).get("download/index.html")).toContain('href="https://downloads.example/zentimo.deb"');
    const bare = renderSite({ ...settings, downloadUrl: "", linuxDownloadUrl: "", supportEmail: "" }, []);
    expect(bare.get("download/index.html")).toContain("does not offer the macOS download");
    expect(bare.get("download/index.html")).not.toContain(".deb");
    expect(bare.get("support/index.html")).not.toContain("mailto:");
    expect(bare.get("changelog/index.html")).toContain("Version 1.2.3");
  });
});
