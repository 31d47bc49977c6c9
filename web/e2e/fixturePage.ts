import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { build } from "vite";

const webDir = resolve(import.meta.dirname, "..");
const CONTENT_TYPES: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

export interface FixturePage {
  url: string;
  close(): Promise<void>;
}

/** Builds a test-only page from fixtures/<name> into a temporary folder; the caller removes it. */
export async function buildFixturePage(name: string): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), `zentimo-${name}-`));
  await build({
    configFile: false,
    root: join(webDir, "e2e", "fixtures", name),
    base: "/",
    logLevel: "warn",
    plugins: [react()],
    envDir: webDir,
    envPrefix: "ZENTIMO_",
    build: { outDir, emptyOutDir: true },
  });
  return outDir;
}

/** Builds a test-only page from fixtures/<name> and serves it on loopback. */
export async function serveFixturePage(name: string): Promise<FixturePage> {
  const outDir = await buildFixturePage(name);

  const server = createServer(async (request, response) => {
    const path = normalize(new URL(request.url ?? "/", "http://localhost").pathname).replace(/^(\.\.[/\\])+/, "");
    const file = join(outDir, path.endsWith("/") ? `${path}index.html` : path);
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((ready) => server.listen(0, "127.0.0.1", ready));
  const { port } = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${port}/`,
    async close() {
      await new Promise((closed) => server.close(closed));
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
