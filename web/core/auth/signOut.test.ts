// @vitest-environment jsdom
import { AuthApiError, AuthRetryableFetchError } from "@supabase/supabase-js";
import { afterEach, expect, it, vi } from "vitest";
import { AUTH_SIGN_OUT_FAILED_EVENT, AUTH_SIGNING_OUT_EVENT } from "../events";
import { signOutCurrentSession } from "./signOut";

const cloud = vi.hoisted(() => ({ signOut: vi.fn() }));
vi.mock("./cloudClient", () => ({ createClient: () => ({ auth: { signOut: cloud.signOut } }) }));

const steps: string[] = [];
const router = { replace: vi.fn((path: string) => void steps.push(`replace ${path}`)), refresh: vi.fn(() => void steps.push("refresh")) };
const noteEvent = () => void steps.push("signing-out event");
window.addEventListener(AUTH_SIGNING_OUT_EVENT, noteEvent);
window.addEventListener(AUTH_SIGN_OUT_FAILED_EVENT, () => void steps.push("sign-out failed event"));

afterEach(() => {
  steps.length = 0;
  vi.clearAllMocks();
});

it("announces the sign-out, ends only this device's session, then opens the login page", async () => {
  cloud.signOut.mockImplementation(async () => (steps.push("cloud sign-out"), { error: null }));
  await signOutCurrentSession(router);
  expect(cloud.signOut).toHaveBeenCalledWith({ scope: "local" });
  expect(steps).toEqual(["signing-out event", "cloud sign-out", "replace /login/", "refresh"]);
});

it.each([
  ["no network", new AuthRetryableFetchError("Failed to fetch", 0)],
  ["a cloud answering 503", new AuthRetryableFetchError("Service Unavailable", 503)],
])("counts as signed out when only the cloud could not be told: %s", async (_, error) => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  cloud.signOut.mockResolvedValue({ error });
  await signOutCurrentSession(router);
  expect(steps).toEqual(["signing-out event", "replace /login/", "refresh"]);
});

it.each([
  ["a refusal", () => ({ error: new AuthApiError("Database error", 500, "unexpected_failure") })],
  ["a plain error", () => ({ error: new Error("Network request failed") })],
  ["a throw", () => Promise.reject(new Error("storage is gone"))],
])("leaves the page as it was and says so on %s", async (_, outcome) => {
  cloud.signOut.mockImplementation(async () => outcome());
  await expect(signOutCurrentSession(router)).rejects.toBeInstanceOf(Error);
  expect(steps).toEqual(["signing-out event", "sign-out failed event"]);
});
