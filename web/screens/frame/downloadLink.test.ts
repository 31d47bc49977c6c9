import { expect, it } from "vitest";
import { browserIdentity, desktopDownload } from "./downloadLink";

const MAC = "https://files.example/Zentimo_0.2.58_aarch64.dmg";
const DEB = "https://files.example/zentimo_0.2.58_amd64.deb";
const LINUX_AGENT = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36";
const MAC_AGENT = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";
const ANDROID_AGENT = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36";
const WINDOWS_AGENT = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36";
const both = { macOS: MAC, linux: DEB };

it.each([
  ["a Mac by its platform", both, false, { platform: "macOS", userAgent: LINUX_AGENT }, MAC],
  ["a Mac by the old platform name", both, false, { platform: "MacIntel", userAgent: "" }, MAC],
  ["a Mac by the user agent alone", both, false, { platform: "", userAgent: MAC_AGENT }, MAC],
  ["mac os x in any case", both, false, { platform: undefined, userAgent: "something MAC OS X" }, MAC],
  ["Linux", both, false, { platform: "Linux x86_64", userAgent: LINUX_AGENT }, DEB],
  ["Linux by the user agent alone", both, false, { platform: "", userAgent: LINUX_AGENT }, DEB],
  ["Android, which reports Linux", both, false, { platform: "Linux armv81", userAgent: ANDROID_AGENT }, null],
  ["Windows", both, false, { platform: "Win32", userAgent: WINDOWS_AGENT }, null],
  ["Linux without a Linux address", { macOS: MAC, linux: "" }, false, { platform: "Linux x86_64", userAgent: LINUX_AGENT }, null],
  ["a Mac without a macOS address", { macOS: "   ", linux: DEB }, false, { platform: "macOS", userAgent: MAC_AGENT }, null],
  ["inside the shell", both, true, { platform: "macOS", userAgent: MAC_AGENT }, null],
  ["inside the shell on Linux", both, true, { platform: "Linux x86_64", userAgent: LINUX_AGENT }, null],
])("on %s", (_case, addresses, insideShell, browser, url) => {
  expect(desktopDownload(addresses, insideShell, browser)?.url ?? null).toBe(url);
});

it("names the system in the link's label", () => {
  expect(desktopDownload(both, false, { platform: "macOS", userAgent: "" })?.label).toBe("Download Zentimo desktop app for macOS");
  expect(desktopDownload(both, false, { platform: "Linux x86_64", userAgent: "" })?.label).toBe("Download Zentimo desktop app for Linux");
});

it("prefers the client hint's platform", () => {
  const navigator = { platform: "Linux x86_64", userAgent: LINUX_AGENT, userAgentData: { platform: "macOS" } } as unknown as Navigator;
  expect(browserIdentity(navigator)).toEqual({ platform: "macOS", userAgent: LINUX_AGENT });
  expect(browserIdentity({ platform: "MacIntel", userAgent: "" } as Navigator).platform).toBe("MacIntel");
});
