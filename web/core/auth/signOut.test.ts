// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { AUTH_SIGNING_OUT_EVENT } from "../events";
import { signOutCurrentSession } from "./signOut";

const cloud = vi.hoisted(() => ({ signOut: vi.fn() }));
vi.mock("./cloudClient", () => ({ createClient: () => ({ auth: { signOut: cloud.signOut } }) }));

const steps: string[] = [];
const router = { replace: vi.fn((path: string) => void steps.push(`replace ${path}`)), refresh: vi.fn(() => void steps.push("refresh")) };
const noteEvent = () => void steps.push("signing-out event");
window.addEventListener(AUTH_SIGNING_OUT_EVENT, noteEvent);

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

it("leaves the page as it is when the cloud refuses", async () => {
  const refused = new Error("Network request failed");
  cloud.signOut.mockResolvedValue({ error: refused });
  await expect(signOutCurrentSession(router)).rejects.toBe(refused);
  expect(steps).toEqual(["signing-out event"]);
});
