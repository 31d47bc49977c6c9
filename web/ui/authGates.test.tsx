// @vitest-environment jsdom
import { AuthApiError, AuthRetryableFetchError, AuthSessionMissingError } from "@supabase/supabase-js";
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DESKTOP_AUTH_CONTEXT_KEY } from "../core/auth/nextPath";
import { DesktopAuthGate, WebAuthGate } from "./authGates";

const cloud = vi.hoisted(() => ({
  getUser: vi.fn(),
  getSession: vi.fn(),
  // The client's auth-state listeners; the test plays the events.
  listeners: new Set<(event: string) => void>(),
  onAuthStateChange(listener: (event: string) => void) {
    cloud.listeners.add(listener);
    return { data: { subscription: { unsubscribe: () => void cloud.listeners.delete(listener) } } };
  },
  failing: false,
  // The session the client keeps, as it stores it.
  storageKey: "bw-time-tracker-auth:test",
  stored: null as string | null,
  storage: { getItem: () => cloud.stored },
}));
vi.mock("../core/auth/cloudClient", () => ({
  createClient: () => {
    if (cloud.failing) throw new Error("no storage");
    return { auth: cloud };
  },
}));
const router = vi.hoisted(() => ({ replace: vi.fn(), refresh: vi.fn() }));
vi.mock("../core/auth/pageRouter", () => ({ pageRouter: router }));

const nobody = { data: { user: null }, error: new AuthSessionMissingError() };
const signedIn = { data: { user: { id: "u1", email: "ada@example.com", aud: "authenticated" } }, error: null };
const STORED = JSON.stringify({ access_token: "a", refresh_token: "r", expires_at: 1, user: { id: "u1", email: "ada@example.com" } });

/** Holds the user lookup open until the test answers it. */
function pendingLookup() {
  let answer!: (result: unknown) => void;
  cloud.getUser.mockReturnValue(new Promise((resolve) => (answer = resolve)));
  return (result: unknown) => act(async () => answer(result));
}

beforeEach(() => {
  cloud.failing = false;
  cloud.stored = STORED;
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const gates = [
  ["DesktopAuthGate", DesktopAuthGate, "/login/?next=%2Fdesktop%2F", "1"],
  ["WebAuthGate", WebAuthGate, "/login/?next=%2F", null],
] as const;

describe.each(gates)("%s", (_, Gate, loginPath, marker) => {
  it(`sends a visitor nobody signed in to ${loginPath}`, async () => {
    const answer = pendingLookup();
    render(<Gate>{() => <p>body</p>}</Gate>);
    expect(screen.getByRole("status").textContent).toBe("Loading...");

    await answer(nobody);
    expect(screen.getByRole("status").textContent).toBe("Redirecting to sign in...");
    expect(router.replace.mock.calls).toEqual([[loginPath]]);
    expect(localStorage.getItem(DESKTOP_AUTH_CONTEXT_KEY)).toBe(marker);
    expect(screen.queryByText("body")).toBeNull();
  });

  it("renders its body for the signed-in user", async () => {
    const answer = pendingLookup();
    render(<Gate>{(user) => <p>{`${user.id} ${user.email}`}</p>}</Gate>);
    await answer(signedIn);
    expect(screen.getByText("u1 ada@example.com")).toBeTruthy();
    expect(router.replace).not.toHaveBeenCalled();
  });

  it("leaves for sign-in, sync and tray stopped, when the session ends in another tab", async () => {
    const answer = pendingLookup();
    const signingOut = vi.fn();
    window.addEventListener("bw-auth-signing-out", signingOut);
    render(<Gate>{() => <p>body</p>}</Gate>);
    await answer(signedIn);
    act(() => cloud.listeners.forEach((listener) => listener("TOKEN_REFRESHED")));
    expect(router.replace).not.toHaveBeenCalled();

    act(() => cloud.listeners.forEach((listener) => listener("SIGNED_OUT")));
    expect(signingOut).toHaveBeenCalledTimes(1);
    expect(router.replace.mock.calls).toEqual([[loginPath]]);
    expect(screen.queryByText("body")).toBeNull();
    window.removeEventListener("bw-auth-signing-out", signingOut);
  });

  it("leaves its own sign-out to the sign-out, unless that failed", async () => {
    const answer = pendingLookup();
    render(<Gate>{() => <p>body</p>}</Gate>);
    await answer(signedIn);
    act(() => void window.dispatchEvent(new Event("bw-auth-signing-out")));
    act(() => cloud.listeners.forEach((listener) => listener("SIGNED_OUT")));
    expect(router.replace).not.toHaveBeenCalled();

    act(() => void window.dispatchEvent(new Event("bw-auth-sign-out-failed")));
    act(() => cloud.listeners.forEach((listener) => listener("SIGNED_OUT")));
    expect(router.replace.mock.calls).toEqual([[loginPath]]);
  });

  it("sends a visitor without a stored session to sign-in without asking the cloud", async () => {
    cloud.stored = null;
    await act(async () => void render(<Gate>{() => <p>body</p>}</Gate>));
    expect(router.replace.mock.calls).toEqual([[loginPath]]);
    expect(cloud.getUser).not.toHaveBeenCalled();
  });

  it.each([
    ["the refresh token is unknown", new AuthApiError("Invalid Refresh Token: Refresh Token Not Found", 400, "refresh_token_not_found")],
    ["the session was ended", new AuthSessionMissingError()],
  ])("sends the user to sign-in when the cloud refuses the stored session: %s", async (_, error) => {
    const answer = pendingLookup();
    render(<Gate>{() => <p>body</p>}</Gate>);
    await answer({ data: { user: null }, error });
    expect(router.replace.mock.calls).toEqual([[loginPath]]);
    expect(screen.queryByText("body")).toBeNull();
  });

  it("opens on the stored session when the cloud cannot be reached", async () => {
    const answer = pendingLookup();
    render(<Gate>{(user) => <p>{`${user.id} ${user.email}`}</p>}</Gate>);
    await answer({ data: { user: null }, error: new AuthRetryableFetchError("Failed to fetch", 0) });
    expect(screen.getByText("u1 ada@example.com")).toBeTruthy();
    expect(router.replace).not.toHaveBeenCalled();
  });

  it("opens on the stored session while the client still retries the refresh, and leaves once when it is refused", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const answer = pendingLookup();
      const signingOut = vi.fn();
      window.addEventListener("bw-auth-signing-out", signingOut);
      render(<Gate>{() => <p>body</p>}</Gate>);
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(screen.getByRole("status").textContent).toBe("Loading...");
      await act(() => vi.advanceTimersByTimeAsync(500));
      expect(screen.getByText("body")).toBeTruthy();

      // The refusal, and the client's own notice of it.
      await answer({ data: { user: null }, error: new AuthApiError("Invalid Refresh Token: Already Used", 400, "refresh_token_already_used") });
      act(() => cloud.listeners.forEach((listener) => listener("SIGNED_OUT")));
      expect(signingOut).toHaveBeenCalledTimes(1);
      expect(router.replace.mock.calls).toEqual([[loginPath]]);
      expect(screen.queryByText("body")).toBeNull();
      window.removeEventListener("bw-auth-signing-out", signingOut);
    } finally {
      vi.useRealTimers();
    }
  });

  it("treats a client that throws as nobody signed in", async () => {
    cloud.failing = true;
    await act(async () => void render(<Gate>{() => <p>body</p>}</Gate>));
    expect(router.replace.mock.calls).toEqual([[loginPath]]);
  });

  it("does nothing once unmounted", async () => {
    const answer = pendingLookup();
    const { unmount } = render(<Gate>{() => <p>body</p>}</Gate>);
    unmount();
    await answer(nobody);
    expect(router.replace).not.toHaveBeenCalled();
  });
});
