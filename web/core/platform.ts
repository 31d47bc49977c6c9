/** The platform the page runs on, as the browser names it ("MacIntel", "Linux x86_64"). */
export function pagePlatform(): string {
  return typeof navigator === "undefined" ? "" : navigator.platform;
}

/** Texts that name parts of the operating system follow the Mac's names only on a Mac. */
export function isMacPlatform(platform: string = pagePlatform()): boolean {
  return platform.startsWith("Mac");
}
