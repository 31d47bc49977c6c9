import { defineConfig } from "vitest/config";

// Figures, not pass/fail: the desktop panel's benchmark file prints its measurements.
export default defineConfig({
  test: {
    root: ".",
    include: ["bench/web/*.bench.test.ts"],
    environment: "node",
    testTimeout: 300_000,
    hookTimeout: 120_000,
    silent: false,
  },
});
