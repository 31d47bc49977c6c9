import { readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { siteBuild } from "./siteBuild/plugin.ts";

const webDir = dirname(fileURLToPath(import.meta.url));
const pagesDir = join(webDir, "pages");
export const appVersion = readFileSync(join(webDir, "..", "VERSION"), "utf8").trim();

// Every index.html (and 404.html) under pages/ is one route of the static export.
function htmlEntries(dir: string): Record<string, string> {
  const entries: Record<string, string> = {};
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) Object.assign(entries, htmlEntries(path));
    else if (name.endsWith(".html")) entries[relative(pagesDir, path).replace(/\.html$/, "") || "index"] = path;
  }
  return entries;
}

export default defineConfig({
  root: pagesDir,
  publicDir: join(webDir, "site"),
  base: "/",
  plugins: [react(), tailwindcss(), siteBuild({ repoRoot: join(webDir, ".."), version: appVersion })],
  define: { __APP_VERSION__: JSON.stringify(appVersion) },
  envDir: webDir,
  envPrefix: "ZENTIMO_",
  build: {
    outDir: join(webDir, "dist"),
    emptyOutDir: true,
    assetsDir: "assets",
    rollupOptions: { input: htmlEntries(pagesDir) },
  },
  resolve: { alias: { "@": resolve(webDir) } },
});
