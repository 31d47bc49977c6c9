// What the end-to-end tests share: Chromium, and zentimo-cloud serving the built pages beside its
// API on a free port (pages built without a backend setting talk to their own origin).
import { resolve } from "node:path";
import { chromium, type Browser, type Page } from "playwright-core";
import { addUser, latestMail, newDataDir, removeDataDir, startCloud, type CloudServer } from "../../cloud/tests/cloud";

export const webDist = resolve(import.meta.dirname, "..", "dist");

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

export interface PagesCloud extends CloudServer {
  /** Adds an account and returns its user id. */
  addUser(email: string): string;
  /** The code of the newest sign-in message for that address. */
  signInCode(email: string): string;
  /** Stops the server and removes its data. */
  close(): Promise<void>;
}

/** zentimo-cloud serving `pages` (the built application by default) beside its API. */
export async function startPagesCloud({ dataDir = newDataDir(), pages = webDist, args = [] as string[] } = {}): Promise<PagesCloud> {
  const server = await startCloud(dataDir, ["--pages", pages, ...args]);
  return {
    ...server,
    addUser: (email) => addUser(dataDir, email),
    signInCode: (email) => latestMail(dataDir, email).code,
    async close() {
      await server.stop();
      removeDataDir(dataDir);
    },
  };
}

/**
 * Signs `email` in through the mailed code on the login page `page` shows. The code is read only
 * once the page says it was sent, so it is the new one; the caller waits for where it lands.
 */
export async function signInWithCode(page: Page, cloud: PagesCloud, email: string): Promise<void> {
  await page.getByLabel("Email").fill(email);
  await page.getByRole("button", { name: "Send sign-in code" }).click();
  await page.getByRole("status").filter({ hasText: /^Enter the sign-in code from your email\.$/ }).waitFor();
  await page.getByLabel("Code").fill(cloud.signInCode(email));
  await page.getByRole("button", { name: "Verify code" }).click();
}
