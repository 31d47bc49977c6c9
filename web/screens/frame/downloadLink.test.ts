import { expect, it } from "vitest";
import { browserIdentity, showsDesktopDownload } from "./downloadLink";

const URL = "https://files.example/Zentimo_0.2.58_aarch64.dmg";
const LINUX_AGENT = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36";
const MAC_AGENT = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";

it.each([
  ["a Mac by its platform", URL, false, { platform: "macOS", userAgent: LINUX_AGENT }, true],
  ["a Mac by the old platform name", URL, false, { platform: "MacIntel", userAgent: "" }, true],
  ["a Mac by the user agent alone", URL, false, { platform: "", userAgent: MAC_AGENT }, true],
  ["mac os x in any case", URL, false, { platform: undefined, userAgent: "something MAC OS X" }, true],
  ["another system", URL, false, { platform: "Linux x86_64", userAgent: LINUX_AGENT }, false],
  ["inside the shell", URL, true, { platform: "macOS", userAgent: MAC_AGENT }, false],
  ["an empty address", "", false, { platform: "macOS", userAgent: MAC_AGENT }, false],
  ["a blank address", "   ", false, { platform: "macOS", userAgent: MAC_AGENT }, false],
])("on %s: %s", (_case, url, insideShell, browser, shown) => {
  expect(showsDesktopDownload(url, insideShell, browser)).toBe(shown);
});

it("prefers the client hint's platform", () => {
  const navigator = { platform: "Linux x86_64", userAgent: LINUX_AGENT, userAgentData: { platform: "macOS" } } as unknown as Navigator;
  expect(browserIdentity(navigator)).toEqual({ platform: "macOS", userAgent: LINUX_AGENT });
  expect(browserIdentity({ platform: "MacIntel", userAgent: "" } as Navigator).platform).toBe("MacIntel");
});
