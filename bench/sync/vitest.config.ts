import { defineConfig } from "vitest/config";

// Figures, not pass/fail: one benchmark file that prints its measurements.
export default defineConfig({
  test: {
    root: ".",
    include: ["bench/sync/*.bench.test.ts"],
    environment: "node",
    testTimeout: 600_000,
    hookTimeout: 120_000,
    silent: false,
  },
});
