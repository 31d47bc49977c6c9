// A browser profile signed in on the sync fixture page (fixtures/sync), for the tests and benchmarks
// that drive devices of one user.
import type { Browser, Page } from "playwright-core";
import type { PagesCloud } from "./harness";

/** Opens the fixture at `url` in a fresh profile and signs in as `email` with the code from the cloud's mailbox. */
export async function signedInDevice(browser: Browser, url: string, cloud: PagesCloud, email: string): Promise<Page> {
  const page = await (await browser.newContext()).newPage();
  await page.goto(`${url}/`);
  await page.waitForFunction(() => "auth" in window);
  const refused = await page.evaluate((address) => window.auth.sendCode(address), email);
  if (refused) throw new Error(`no code sent to ${email}: ${refused}`);
  const code = cloud.signInCode(email);
  const failed = await page.evaluate(([address, token]) => window.auth.verify(address, token), [email, code]);
  if (failed) throw new Error(`sign-in of ${email} failed: ${failed}`);
  await page.reload();
  await page.waitForFunction(() => window.device !== undefined);
  return page;
}
