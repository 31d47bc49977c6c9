import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type CloudServer, newDataDir, removeDataDir, startCloud } from "./cloud";

describe("serving the built pages", () => {
  let server: CloudServer;
  const pages = newDataDir();

  beforeAll(async () => {
    const files: Record<string, string> = {
      "index.html": "dashboard",
      "404.html": "not found page",
      "login/index.html": "login page",
      "assets/app-1a2b.js": "console.log(1)",
    };
    for (const [name, content] of Object.entries(files)) {
      mkdirSync(join(pages, name, ".."), { recursive: true });
      writeFileSync(join(pages, name), content);
    }
    server = await startCloud(undefined, ["--pages", pages]);
  });
  afterAll(async () => {
    await server.stop();
    removeDataDir(server.dataDir);
    removeDataDir(pages);
  });

  it.each([
    ["/", 200, "dashboard", "text/html"],
    ["/login/", 200, "login page", "text/html"],
    ["/login", 200, "login page", "text/html"],
    ["/assets/app-1a2b.js", 200, "console.log(1)", "text/javascript"],
    // A stale script name must not get the dashboard as its script.
    ["/assets/app-9z9z.js", 404, '{"message":"Not found"}', "application/json"],
    ["/no/such/route/", 200, "dashboard", "text/html"],
    ["/%2e%2e/%2e%2e/etc/passwd", 200, "dashboard", "text/html"],
  ])("GET %s", async (path, status, body, type) => {
    const response = await fetch(server.url + path);
    expect(response.status).toBe(status);
    expect(response.headers.get("content-type")).toContain(type);
    expect(await response.text()).toBe(body);
  });

  it("leaves the review-account route to the hosted web application", async () => {
    const response = await fetch(`${server.url}/api/auth/app-review/session`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: "ada@example.com", token: "123456" }),
    });
    expect(response.status).toBe(404);
  });

  it("shuts down cleanly on SIGTERM", async () => {
    const other = await startCloud();
    try {
      other.child.kill("SIGTERM");
      expect(await other.exited).toBe(0);
    } finally {
      removeDataDir(other.dataDir);
    }
  });
});
