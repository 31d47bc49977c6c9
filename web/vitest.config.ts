import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config";

export default mergeConfig(
  viteConfig,
  defineConfig({
    root: ".",
    test: {
      include: ["web/**/*.test.ts", "web/**/*.test.tsx"],
      exclude: ["web/e2e/**", "node_modules/**"],
      environment: "node",
      // Rendering whole screens in jsdom takes seconds on a busy two-core machine; the limit only
      // catches a test that hangs, so it is set well above what any test needs.
      testTimeout: 30_000,
    },
  }),
);
