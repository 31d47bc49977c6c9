/** What the browser says about itself: the client hint's platform when there is one, and the user-agent text. */
export interface BrowserIdentity {
  platform: string | undefined;
  userAgent: string;
}

export function browserIdentity(navigator: Navigator): BrowserIdentity {
  const hints = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
  return { platform: hints?.platform || navigator.platform, userAgent: navigator.userAgent };
}

/** The macOS download shows outside the shell, in a browser on a Mac, when an address is set. */
export function showsDesktopDownload(downloadUrl: string, insideShell: boolean, browser: BrowserIdentity): boolean {
  if (!downloadUrl.trim() || insideShell) return false;
  const userAgent = browser.userAgent.toLowerCase();
  return (browser.platform ?? "").toLowerCase().includes("mac") || userAgent.includes("macintosh") || userAgent.includes("mac os x");
}
