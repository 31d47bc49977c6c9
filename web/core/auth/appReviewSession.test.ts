import { describe, expect, it, vi } from "vitest";
import { APP_REVIEW_SESSION_PATH, signInWithAppReviewAccount } from "./appReviewSession";

const answer = (status: number, body?: unknown) => async () =>
  new Response(body === undefined ? null : typeof body === "string" ? body : JSON.stringify(body), { status });

const fakeAuth = (error: Error | null = null) => ({ setSession: vi.fn(async () => ({ data: {}, error })) });

describe("signInWithAppReviewAccount", () => {
  it("posts the address and code to the page's own origin and installs the returned session", async () => {
    const auth = fakeAuth();
    const fetchPage = vi.fn(answer(200, { session: { access_token: "a.b.c", refresh_token: "r1", extra: 1 } }));

    expect(await signInWithAppReviewAccount(auth as never, "review@example.com", "123456", fetchPage)).toBe(true);
    expect(fetchPage).toHaveBeenCalledWith(APP_REVIEW_SESSION_PATH, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: "review@example.com", token: "123456" }),
    });
    expect(auth.setSession).toHaveBeenCalledWith({ access_token: "a.b.c", refresh_token: "r1" });
  });

  it.each([401, 404])("declines on status %i", async (status) => {
    const auth = fakeAuth();
    expect(await signInWithAppReviewAccount(auth as never, "a@example.com", "1", answer(status, { message: "Not found" }))).toBe(false);
    expect(auth.setSession).not.toHaveBeenCalled();
  });

  it.each([
    [500, { message: "down" }, "Unable to create App Review session."],
    [403, { message: "no" }, "Unable to create App Review session."],
    [200, "<!doctype html><title>Zentimo</title>", "App Review session response was invalid."],
    [200, {}, "App Review session response was invalid."],
    [200, { session: { access_token: "a" } }, "App Review session response was invalid."],
    [200, { session: { access_token: "a", refresh_token: 7 } }, "App Review session response was invalid."],
  ])("raises on status %i with body %j", async (status, body, message) => {
    const auth = fakeAuth();
    await expect(signInWithAppReviewAccount(auth as never, "a@example.com", "1", answer(status, body))).rejects.toThrow(message);
    expect(auth.setSession).not.toHaveBeenCalled();
  });

  it("raises the client's error when the session cannot be installed", async () => {
    const refused = new Error("Invalid Refresh Token");
    const body = { session: { access_token: "a", refresh_token: "r" } };
    await expect(signInWithAppReviewAccount(fakeAuth(refused) as never, "a@example.com", "1", answer(200, body))).rejects.toBe(refused);
  });
});
