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
    },
  }),
);
