import { defineConfig } from "vitest/config";

// End-to-end tests: real Chromium against the built pages, and the real cloud client against a
// running zentimo-cloud. One file at a time: each starts its own server and browser.
export default defineConfig({
  test: {
    root: ".",
    include: ["web/e2e/**/*.test.ts", "cloud/tests/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
