/** What the browser says about itself: the client hint's platform when there is one, and the user-agent text. */
export interface BrowserIdentity {
  platform: string | undefined;
  userAgent: string;
}

export function browserIdentity(navigator: Navigator): BrowserIdentity {
  const hints = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
  return { platform: hints?.platform || navigator.platform, userAgent: navigator.userAgent };
}

export interface DesktopDownload {
  url: string;
  label: string;
}

/** The addresses of the desktop installers (empty when there is none). */
export interface DownloadAddresses {
  macOS: string;
  linux: string;
}

/**
 * The installer offered outside the shell: the macOS one in a browser on a Mac, the Linux package
 * in a browser on Linux, each only when its address is set.
 */
export function desktopDownload(addresses: DownloadAddresses, insideShell: boolean, browser: BrowserIdentity): DesktopDownload | null {
  if (insideShell) return null;
  const platform = (browser.platform ?? "").toLowerCase();
  const userAgent = browser.userAgent.toLowerCase();
  const mac = platform.includes("mac") || userAgent.includes("macintosh") || userAgent.includes("mac os x");
  const linux = !mac && !userAgent.includes("android") && (platform.includes("linux") || userAgent.includes("linux"));
  const url = (mac ? addresses.macOS : linux ? addresses.linux : "").trim();
  if (!url) return null;
  return { url, label: `Download Zentimo desktop app for ${mac ? "macOS" : "Linux"}` };
}
