// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { AuthCallbackClient } from "./AuthCallbackPage";

const callback = vi.hoisted(() => ({ complete: vi.fn(async () => {}) }));
vi.mock("../../core/auth/authCallback", () => ({ completeAuthCallback: callback.complete }));

afterEach(cleanup);

it("shows only its notice and exchanges the code once, even when mounted twice in development", () => {
  render(
    <StrictMode>
      <AuthCallbackClient />
    </StrictMode>,
  );
  expect(screen.getByRole("status").textContent).toBe("Signing you in...");
  expect(document.body.textContent).toBe("Signing you in...");
  expect(callback.complete).toHaveBeenCalledTimes(1);
});
