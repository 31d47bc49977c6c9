// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AUTH_NEXT_PATH_KEY, DESKTOP_AUTH_CONTEXT_KEY } from "../../core/auth/nextPath";
import { APP_VERSION } from "../../core/version";
import { LoginPage } from "./LoginPage";

const cloud = vi.hoisted(() => ({ signInWithOtp: vi.fn(), verifyOtp: vi.fn(), setSession: vi.fn() }));
vi.mock("../../core/auth/cloudClient", () => ({ createClient: () => ({ auth: cloud }) }));
const router = vi.hoisted(() => ({ replace: vi.fn(), refresh: vi.fn() }));
vi.mock("../../core/auth/pageRouter", () => ({ pageRouter: router }));
const reviewRoute = vi.fn<typeof fetch>();

// As the cloud client reports a refused code: the cloud's answer, with its status and code.
const refused = { data: {}, error: Object.assign(new Error("Token has expired or is invalid"), { status: 403, code: "otp_expired" }) };
const accepted = { data: {}, error: null };

beforeEach(() => {
  vi.stubGlobal("fetch", reviewRoute);
  reviewRoute.mockResolvedValue(new Response(JSON.stringify({ message: "Not found" }), { status: 404 }));
  cloud.signInWithOtp.mockResolvedValue(accepted);
  cloud.verifyOtp.mockResolvedValue(accepted);
  cloud.setSession.mockResolvedValue(accepted);
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.unstubAllGlobals();
});

function openLogin(address = "/login/") {
  history.replaceState(null, "", address);
  render(<LoginPage />);
}

/** The submit button, whatever it reads. */
const button = () => screen.getByRole("button", { name: /^(Send sign-in code|Verify code|Working\.\.\.)$/ });
const codeField = () => screen.queryByLabelText("Code") as HTMLInputElement | null;

async function submit(fields: { email?: string; code?: string }) {
  if (fields.email !== undefined) fireEvent.change(screen.getByLabelText("Email"), { target: { value: fields.email } });
  if (fields.code !== undefined) fireEvent.change(codeField()!, { target: { value: fields.code } });
  await act(async () => void fireEvent.submit(button().closest("form")!));
}

describe("login page", () => {
  it("shows the header, the card and the collapsed disclosure", () => {
    openLogin();
    expect(screen.getByRole("img", { name: "Zentimo logo" })).toBeTruthy();
    expect(screen.getByText(`v${APP_VERSION}`)).toBeTruthy();
    expect(screen.getByText("Account access")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Sign in to Zentimo" })).toBeTruthy();
    expect(screen.getByText("Enter your email and code to open the compact desktop timer.")).toBeTruthy();
    expect(screen.getByText("No passwords. We will email a one-time code to sign you in.")).toBeTruthy();
    const about = screen.getByText("About Zentimo").closest("details")!;
    expect(about.open).toBe(false);
    expect(about.textContent).toContain("Professional time tracking by Brakwell, with one active timer across supported devices.");
  });

  it.each([
    ["/login/?next=%2Fdesktop", "1"],
    ["/login/?next=%2Fdesktop%2F", "1"],
    ["/login/?next=%2Fdesktop%2F%3Ftab%3D1", null],
    ["/login/?next=%2F", null],
    ["/login/", null],
  ])("at %s sets the desktop marker to %j", (address, marker) => {
    openLogin(address);
    expect(localStorage.getItem(DESKTOP_AUTH_CONTEXT_KEY)).toBe(marker);
  });
});

describe("email-code form", () => {
  it("sends a code for an existing account, then verifies it and opens the next path", async () => {
    openLogin("/login/?next=%2Fdesktop");
    expect(screen.getByLabelText("Email").getAttribute("autocomplete")).toBe("email");
    expect(codeField()).toBeNull();
    expect(button().textContent).toBe("Send sign-in code");

    let send!: (answer: typeof accepted) => void;
    cloud.signInWithOtp.mockImplementation(() => {
      expect(sessionStorage.getItem(AUTH_NEXT_PATH_KEY)).toBe("/desktop/");
      return new Promise((resolve) => (send = resolve));
    });
    await submit({ email: "  ada@example.com " });
    expect(button().textContent).toBe("Working...");
    expect(button().hasAttribute("disabled")).toBe(true);
    expect(cloud.signInWithOtp).toHaveBeenCalledWith({ email: "ada@example.com", options: { shouldCreateUser: false } });

    await act(async () => send(accepted));
    expect(screen.getByRole("status").textContent).toBe("Enter the sign-in code from your email.");
    expect(button().textContent).toBe("Verify code");
    expect(button().hasAttribute("disabled")).toBe(false);
    expect(codeField()!.getAttribute("autocomplete")).toBe("one-time-code");
    expect(codeField()!.getAttribute("inputmode")).toBe("numeric");
    expect([screen.getByLabelText("Email"), codeField()!].every((field) => field.hasAttribute("required"))).toBe(true);

    await submit({ code: " 123456 " });
    expect(cloud.verifyOtp).toHaveBeenCalledWith({ email: "ada@example.com", token: "123456", type: "email" });
    expect(reviewRoute).not.toHaveBeenCalled();
    expect(router.replace).toHaveBeenCalledWith("/desktop/");
    expect(router.refresh).toHaveBeenCalledAfter(router.replace);
    expect(screen.getByRole("status").textContent).toBe("Signed in.");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["refuses the address", () => cloud.signInWithOtp.mockResolvedValue({ data: {}, error: new Error("Signups not allowed for otp") })],
    ["cannot be reached", () => cloud.signInWithOtp.mockRejectedValue(new TypeError("Failed to fetch"))],
  ])("says so when the cloud %s, and stays at sending", async (_, arrange) => {
    arrange();
    openLogin();
    await submit({ email: "nobody@example.com" });
    expect(screen.getByRole("alert").textContent).toBe("Unable to send sign-in code.");
    expect(screen.queryByRole("status")).toBeNull();
    expect(codeField()).toBeNull();
    expect(button().textContent).toBe("Send sign-in code");
  });

  const wrongCode = "That code is wrong or has expired.";
  const failed = "Unable to verify sign-in code.";
  it.each([
    ["the review route declines", () => reviewRoute.mockResolvedValue(new Response("{}", { status: 401 })), wrongCode],
    ["the review route is not there", () => {}, wrongCode],
    ["the review route fails", () => reviewRoute.mockResolvedValue(new Response("{}", { status: 500 })), failed],
    ["the review route answers a page", () => reviewRoute.mockResolvedValue(new Response("<!doctype html>", { status: 200 })), failed],
    ["the review route cannot be reached", () => reviewRoute.mockRejectedValue(new TypeError("Failed to fetch")), failed],
  ])("refuses a wrong code when %s, and stays at verifying", async (_, arrange, shown) => {
    arrange();
    openLogin();
    await submit({ email: "ada@example.com" });
    cloud.verifyOtp.mockResolvedValue(refused);
    await submit({ code: "000000" });

    expect(reviewRoute).toHaveBeenCalledWith("/api/auth/app-review/session", expect.objectContaining({ method: "POST" }));
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(screen.queryByRole("status")).toBeNull();
    expect(codeField()).not.toBeNull();
    expect(button().textContent).toBe("Verify code");
    expect(router.replace).not.toHaveBeenCalled();
  });

  it("signs in with the review account when the cloud refuses the code", async () => {
    reviewRoute.mockResolvedValue(Response.json({ session: { access_token: "a.b.c", refresh_token: "r1" } }));
    openLogin("/login/?next=%2F");
    await submit({ email: "review@example.com" });
    cloud.verifyOtp.mockResolvedValue(refused);
    await submit({ code: "123456" });

    expect(JSON.parse(reviewRoute.mock.calls[0][1]!.body as string)).toEqual({ email: "review@example.com", token: "123456" });
    expect(cloud.setSession).toHaveBeenCalledWith({ access_token: "a.b.c", refresh_token: "r1" });
    expect(router.replace).toHaveBeenCalledWith("/app/");
    expect(screen.getByRole("status").textContent).toBe("Signed in.");
  });

  it("says Unable to verify when the cloud cannot be reached, not that the code is wrong", async () => {
    openLogin();
    await submit({ email: "ada@example.com" });
    cloud.verifyOtp.mockResolvedValue({ data: {}, error: Object.assign(new Error("Failed to fetch"), { status: 0 }) });
    await submit({ code: "123456" });
    expect(screen.getByRole("alert").textContent).toBe("Unable to verify sign-in code.");
  });
});

describe("the code step's ways out", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] }));
  afterEach(() => vi.useRealTimers());

  const resend = () => screen.getByRole("button", { name: /^Send a new code/ }) as HTMLButtonElement;
  const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

  async function sendCode(email = "ada@example.com") {
    openLogin();
    await submit({ email });
    expect(document.activeElement).toBe(codeField());
  }

  it("offers a new code after the resend interval, with a countdown, and focuses the code field", async () => {
    await sendCode();
    expect(resend().disabled).toBe(true);
    expect(resend().textContent).toBe("Send a new code (60 s)");
    await advance(59_000);
    expect(resend().textContent).toBe("Send a new code (1 s)");
    await advance(1_000);
    expect(resend().disabled).toBe(false);
    expect(resend().textContent).toBe("Send a new code");
    fireEvent.change(codeField()!, { target: { value: "111" } });
    await act(async () => void fireEvent.click(resend()));
    expect(cloud.signInWithOtp).toHaveBeenCalledTimes(2);
    expect(codeField()!.value).toBe("");
    expect(document.activeElement).toBe(codeField());
    expect(resend().textContent).toBe("Send a new code (60 s)");
  });

  it("shows the wait a refused request names, and counts it down", async () => {
    await sendCode();
    await advance(60_000);
    cloud.signInWithOtp.mockResolvedValue({
      data: {},
      error: Object.assign(new Error("For security purposes, you can only request this after 42 seconds."), { status: 429, code: "over_email_send_rate_limit" }),
    });
    await act(async () => void fireEvent.click(resend()));
    expect(screen.getByRole("alert").textContent).toBe("Please wait 42 seconds before asking for a new code.");
    expect(resend().textContent).toBe("Send a new code (42 s)");
    expect(codeField()).not.toBeNull();
  });

  it.each([
    [599_000, "That code is wrong or has expired."],
    [601_000, "That code has expired."],
  ])("a code refused %i ms after it was sent says %j, and a new code is offered", async (afterMs, shown) => {
    await sendCode();
    cloud.verifyOtp.mockResolvedValue(refused);
    await advance(afterMs);
    await submit({ code: "123456" });
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(resend().disabled).toBe(false);
  });

  it.each([
    ["Use a different e-mail", () => fireEvent.click(screen.getByRole("button", { name: "Use a different e-mail" }))],
    ["an edited address", () => fireEvent.change(screen.getByLabelText("Email"), { target: { value: "ada@example.org" } })],
    ["the browser's Back", () => window.dispatchEvent(new PopStateEvent("popstate", { state: null }))],
  ])("%s returns to the first step, and the next submission sends a code", async (_case, goBack) => {
    await sendCode();
    act(goBack);
    expect(codeField()).toBeNull();
    expect(screen.queryByRole("status")).toBeNull();
    expect(button().textContent).toBe("Send sign-in code");
    await submit({ email: "ada@example.org" });
    expect(cloud.signInWithOtp).toHaveBeenLastCalledWith({ email: "ada@example.org", options: { shouldCreateUser: false } });
    expect(cloud.verifyOtp).not.toHaveBeenCalled();
  });

  it("puts the code step in the history, so Back stays on the page", async () => {
    const entries = history.length;
    await sendCode();
    expect(history.length).toBe(entries + 1);
    expect(history.state).toEqual({ zentimoSignIn: "code" });
  });
});
