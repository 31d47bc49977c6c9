import { isShellRuntime } from "../bridge/shellRuntime";
import type { PageRouter } from "./pageRouter";

export const DESKTOP_AUTH_CONTEXT_KEY = "bw-time-tracker-desktop-auth-context";
export const AUTH_NEXT_PATH_KEY = "bw-time-tracker-auth-next-path";

// Next paths are resolved against an origin that never serves a page (.invalid never resolves).
const PLACEHOLDER_ORIGIN = "https://next-path.invalid";

/** A same-origin path (always beginning with one "/") made from an untrusted next path, or "/". */
export function getSafeNextPath(path: string | null | undefined): string {
  if (!path || !path.startsWith("/") || path.startsWith("//")) return "/";
  let url: URL;
  try {
    url = new URL(path, PLACEHOLDER_ORIGIN);
  } catch {
    return "/";
  }
  // Backslash forms, tabs and dot segments can all turn into another host or a "//" path.
  if (url.origin !== PLACEHOLDER_ORIGIN || url.pathname.startsWith("//")) return "/";
  const pathname = url.pathname.endsWith("/") ? url.pathname : `${url.pathname}/`;
  return pathname + url.search + url.hash;
}

export function buildLoginPath(path: string | null | undefined): string {
  return `/login/?next=${encodeURIComponent(getSafeNextPath(path))}`;
}

// Storage may be missing, throw on access where the browser forbids it, or refuse writes.
function writeStorage(kind: "localStorage" | "sessionStorage", key: string, value: string): void {
  try {
    globalThis[kind]?.setItem(key, value);
  } catch {
    // Only the hint is lost.
  }
}

/** True when sign-in belongs to the desktop panel: inside the shell, on "/desktop/", or once marked so. */
function isDesktopAuthContext(): boolean {
  if (isShellRuntime()) return true;
  const pathname = globalThis.location?.pathname ?? "";
  if (pathname === "/desktop" || pathname.startsWith("/desktop/")) return true;
  try {
    return globalThis.localStorage?.getItem(DESKTOP_AUTH_CONTEXT_KEY) === "1";
  } catch {
    return false;
  }
}

/** Where to go after sign-in: the safe path, with the root meaning the desktop panel or the dashboard. */
export function resolveAuthNextPath(path: string | null | undefined): string {
  const next = getSafeNextPath(path);
  if (next !== "/") return next;
  return isDesktopAuthContext() ? "/desktop/" : "/app/";
}

export function markDesktopAuthContext(): void {
  writeStorage("localStorage", DESKTOP_AUTH_CONTEXT_KEY, "1");
}

export function storePendingAuthNextPath(path: string | null | undefined): void {
  const next = getSafeNextPath(path);
  if (next === "/desktop/") markDesktopAuthContext();
  writeStorage("sessionStorage", AUTH_NEXT_PATH_KEY, next);
}

/** Opens the safe path once signed in: a new document inside the shell, the router's route elsewhere. */
export function navigateAfterAuth(router: PageRouter, path: string | null | undefined): void {
  const next = getSafeNextPath(path);
  if (isShellRuntime()) {
    globalThis.location.assign(next);
    return;
  }
  router.replace(next);
  router.refresh();
}
