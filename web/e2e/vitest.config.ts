import { defineConfig } from "vitest/config";

// End-to-end tests: real Chromium against the built pages, and the real cloud client against a
// running zentimo-cloud. Each file starts its own server (on a free port, in its own folder) and
// browser, so two files run side by side: most of their time is spent waiting on the sync.
export default defineConfig({
  test: {
    root: ".",
    include: ["web/e2e/**/*.test.ts", "cloud/tests/**/*.test.ts"],
    environment: "node",
    maxWorkers: 2,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
