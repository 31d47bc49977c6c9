// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { completeAuthCallback } from "./authCallback";
import { DESKTOP_AUTH_CONTEXT_KEY } from "./nextPath";

vi.mock("./cloudClient", () => ({
  createClient: () => {
    throw new Error("no client in this test");
  },
}));

const session = { access_token: "a", user: { id: "u1" } };

/** A client whose start may take the code from the address itself, as the real one does. */
function fakeAuth({ startTakesCode = false, startError = null as Error | null, exchangeError = null as Error | null } = {}) {
  let stored: typeof session | null = null;
  return {
    initialize: vi.fn(async () => {
      if (startTakesCode && !startError) {
        stored = session;
        history.replaceState(null, "", location.pathname + location.search.replace(/[?&]code=[^&]*/, ""));
      }
      return { error: startError };
    }),
    getSession: vi.fn(async () => ({ data: { session: stored }, error: null })),
    exchangeCodeForSession: vi.fn(async () => {
      if (!exchangeError) stored = session;
      return { data: {}, error: exchangeError };
    }),
  };
}

const router = { replace: vi.fn(), refresh: vi.fn() };

beforeEach(() => {
  vi.clearAllMocks();
  localStorage.clear();
});

describe("completeAuthCallback", () => {
  it.each([
    ["/auth/callback/?code=c1&next=%2Fapp%3Fx%3D1", "/app/?x=1"],
    ["/auth/callback/?code=c1&next=https%3A%2F%2Fevil.example%2F", "/app/"],
    ["/auth/callback/?code=c1", "/app/"],
  ])("exchanges the code of %s and opens %s", async (address, next) => {
    history.replaceState(null, "", address);
    const auth = fakeAuth();
    await completeAuthCallback(router, auth as never);
    expect(auth.exchangeCodeForSession).toHaveBeenCalledWith("c1");
    expect(router.replace).toHaveBeenCalledWith(next);
    expect(router.refresh).toHaveBeenCalled();
  });

  it("opens the desktop panel when sign-in started there", async () => {
    localStorage.setItem(DESKTOP_AUTH_CONTEXT_KEY, "1");
    history.replaceState(null, "", "/auth/callback/?code=c1");
    await completeAuthCallback(router, fakeAuth() as never);
    expect(router.replace).toHaveBeenCalledWith("/desktop/");
  });

  it("does not exchange again a code the client took as it started", async () => {
    history.replaceState(null, "", "/auth/callback/?code=c1&next=%2Fdesktop");
    const auth = fakeAuth({ startTakesCode: true });
    await completeAuthCallback(router, auth as never);
    expect(auth.exchangeCodeForSession).not.toHaveBeenCalled();
    expect(router.replace).toHaveBeenCalledWith("/desktop/");
  });

  it.each([
    ["without a code", "/auth/callback/?next=%2Fapp", {}],
    ["with an empty code", "/auth/callback/?code=", {}],
    ["when the exchange fails", "/auth/callback/?code=c1", { exchangeError: new Error("invalid flow state") }],
    ["when the client's own exchange failed", "/auth/callback/?code=c1", { startTakesCode: true, startError: new Error("expired") }],
  ])("goes back to the login page %s", async (_, address, behaviour) => {
    history.replaceState(null, "", address);
    const auth = fakeAuth(behaviour);
    await completeAuthCallback(router, auth as never);
    expect(router.replace.mock.calls).toEqual([["/login/"]]);
    expect(router.refresh).not.toHaveBeenCalled();
  });

  it("goes back to the login page when the client cannot be made", async () => {
    history.replaceState(null, "", "/auth/callback/?code=c1");
    await completeAuthCallback(router);
    expect(router.replace.mock.calls).toEqual([["/login/"]]);
  });
});
