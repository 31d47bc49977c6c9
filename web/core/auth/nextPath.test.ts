import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  AUTH_NEXT_PATH_KEY,
  buildLoginPath,
  DESKTOP_AUTH_CONTEXT_KEY,
  getSafeNextPath,
  markDesktopAuthContext,
  navigateAfterAuth,
  resolveAuthNextPath,
  storePendingAuthNextPath,
} from "./nextPath";

const shell = vi.hoisted(() => ({ runtime: false }));
vi.mock("../bridge/shellRuntime", () => ({ isShellRuntime: () => shell.runtime }));

function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, String(value)),
    removeItem: (key) => void items.delete(key),
    clear: () => items.clear(),
  };
}

const refusingStorage = (): Storage => ({
  ...memoryStorage(),
  getItem: () => {
    throw new Error("SecurityError");
  },
  setItem: () => {
    throw new Error("QuotaExceededError");
  },
});

/** Storage the browser forbids: reading the global itself throws. */
function forbidStorage(name: "localStorage" | "sessionStorage") {
  Object.defineProperty(globalThis, name, {
    configurable: true,
    get() {
      throw new Error("SecurityError");
    },
  });
}

const location = { pathname: "/login/", assign: vi.fn() };

beforeEach(() => {
  shell.runtime = false;
  location.pathname = "/login/";
  location.assign.mockReset();
  vi.stubGlobal("location", location);
  vi.stubGlobal("localStorage", memoryStorage());
  vi.stubGlobal("sessionStorage", memoryStorage());
});
afterEach(() => vi.unstubAllGlobals());

describe("getSafeNextPath", () => {
  it.each([
    // missing, relative or another origin
    [undefined, "/"],
    [null, "/"],
    ["", "/"],
    ["desktop", "/"],
    [" /desktop", "/"],
    ["https://evil.example/desktop/", "/"],
    ["javascript:alert(1)", "/"],
    ["//evil.example/", "/"],
    ["/\\evil.example", "/"],
    ["/\\/evil.example/x", "/"],
    ["/\t/evil.example", "/"],
    ["/\n/evil.example", "/"],
    // dot segments that would leave a protocol-relative path behind
    ["/..//evil.example", "/"],
    ["/.//evil.example", "/"],
    ["/%2e%2e//evil.example", "/"],
    // same-origin paths, with the trailing slash added before the query and fragment
    ["/", "/"],
    ["/desktop", "/desktop/"],
    ["/desktop/", "/desktop/"],
    ["/app?x=1", "/app/?x=1"],
    ["/app#reports", "/app/#reports"],
    ["/app?x=1#reports", "/app/?x=1#reports"],
    ["/desktop/?tab=timer", "/desktop/?tab=timer"],
    ["/desktop/../app", "/app/"],
    ["/a b", "/a%20b/"],
    // encoded slashes stay encoded: one path segment on this origin
    ["/%2F%2Fevil.example", "/%2F%2Fevil.example/"],
    ["/%5Cevil.example", "/%5Cevil.example/"],
  ])("of %j is %j", (path, safe) => {
    expect(getSafeNextPath(path)).toBe(safe);
  });

  it("builds the login path around the safe path", () => {
    expect(buildLoginPath("/desktop")).toBe("/login/?next=%2Fdesktop%2F");
    expect(buildLoginPath("/")).toBe("/login/?next=%2F");
    expect(buildLoginPath("https://evil.example/")).toBe("/login/?next=%2F");
    expect(buildLoginPath("/app?x=1&y=2")).toBe("/login/?next=%2Fapp%2F%3Fx%3D1%26y%3D2");
  });
});

describe("resolveAuthNextPath", () => {
  it.each([
    ["/desktop", "/desktop/"],
    ["/app", "/app/"],
    ["/app?x=1#a", "/app/?x=1#a"],
    ["/desktop/?tab=1", "/desktop/?tab=1"],
    ["/", "/app/"],
    ["https://evil.example/desktop/", "/app/"],
    ["//evil.example", "/app/"],
    ["desktop", "/app/"],
    ["", "/app/"],
    [null, "/app/"],
  ])("in a browser away from the desktop page resolves %j to %j", (path, resolved) => {
    expect(resolveAuthNextPath(path)).toBe(resolved);
  });

  it.each([
    ["inside the shell", () => void (shell.runtime = true)],
    ["on /desktop", () => void (location.pathname = "/desktop")],
    ["under /desktop/", () => void (location.pathname = "/desktop/settings")],
    ["with the desktop marker", () => localStorage.setItem(DESKTOP_AUTH_CONTEXT_KEY, "1")],
  ])("%s resolves the root to the desktop panel", (_, arrange) => {
    arrange();
    expect(resolveAuthNextPath("/")).toBe("/desktop/");
    expect(resolveAuthNextPath("https://evil.example/")).toBe("/desktop/");
    expect(resolveAuthNextPath("/app/")).toBe("/app/");
  });

  it.each([
    ["a page whose path only starts like it", () => void (location.pathname = "/desktopx/")],
    ["a marker of another value", () => localStorage.setItem(DESKTOP_AUTH_CONTEXT_KEY, "true")],
    ["no local storage", () => vi.stubGlobal("localStorage", undefined)],
    ["a local storage that throws", () => vi.stubGlobal("localStorage", refusingStorage())],
    ["a forbidden local storage", () => forbidStorage("localStorage")],
  ])("with %s resolves the root to the dashboard", (_, arrange) => {
    arrange();
    expect(resolveAuthNextPath("/")).toBe("/app/");
  });
});

describe("stored sign-in hints", () => {
  it("marks the desktop context for good", () => {
    markDesktopAuthContext();
    expect(localStorage.getItem(DESKTOP_AUTH_CONTEXT_KEY)).toBe("1");
  });

  it("stores the safe next path, and the desktop marker for the desktop panel only", () => {
    storePendingAuthNextPath("/desktop/?tab=1");
    expect(sessionStorage.getItem(AUTH_NEXT_PATH_KEY)).toBe("/desktop/?tab=1");
    expect(localStorage.getItem(DESKTOP_AUTH_CONTEXT_KEY)).toBeNull();

    storePendingAuthNextPath("//evil.example");
    expect(sessionStorage.getItem(AUTH_NEXT_PATH_KEY)).toBe("/");

    storePendingAuthNextPath("/desktop");
    expect(sessionStorage.getItem(AUTH_NEXT_PATH_KEY)).toBe("/desktop/");
    expect(localStorage.getItem(DESKTOP_AUTH_CONTEXT_KEY)).toBe("1");
  });

  it.each([
    ["missing", () => ["localStorage", "sessionStorage"].forEach((name) => vi.stubGlobal(name, undefined))],
    ["refusing writes", () => ["localStorage", "sessionStorage"].forEach((name) => vi.stubGlobal(name, refusingStorage()))],
    ["forbidden", () => (forbidStorage("localStorage"), forbidStorage("sessionStorage"))],
  ])("with storage %s writes nothing and does not fail", (_, arrange) => {
    arrange();
    expect(() => markDesktopAuthContext()).not.toThrow();
    expect(() => storePendingAuthNextPath("/desktop")).not.toThrow();
  });
});

describe("navigateAfterAuth", () => {
  const router = () => ({ replace: vi.fn(), refresh: vi.fn() });

  it("in a browser replaces the route with the safe path and refreshes it", () => {
    const pages = router();
    navigateAfterAuth(pages, "https://evil.example/");
    expect(pages.replace).toHaveBeenCalledWith("/");
    expect(pages.refresh).toHaveBeenCalledAfter(pages.replace);
    expect(location.assign).not.toHaveBeenCalled();
  });

  it("inside the shell loads the safe path as a new document", () => {
    shell.runtime = true;
    const pages = router();
    navigateAfterAuth(pages, "/desktop");
    expect(location.assign).toHaveBeenCalledWith("/desktop/");
    expect(pages.replace).not.toHaveBeenCalled();
  });
});
