// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useContext } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { PageSyncContext } from "../../hooks/pageSync";
import type { SyncControllerHookOptions } from "../../hooks/useSyncController";
import { iconButtonCount, iconButtonsWithoutMatchingTooltip } from "../../ui/testIconButtons";
import { AppShell } from "./AppShell";

const sync = vi.hoisted(() => ({
  syncStatus: "error" as "synced" | "offline" | "syncing" | "error",
  blockedEntry: null,
  syncNow: vi.fn(async () => {}),
  retryBlocked: vi.fn(async () => {}),
  dropBlocked: vi.fn(async () => {}),
  /** What the frame gave its controller last. */
  options: undefined as SyncControllerHookOptions | undefined,
}));
vi.mock("../../hooks/useSyncController", () => ({
  useSyncController: (options: SyncControllerHookOptions) => {
    sync.options = options;
    return sync;
  },
}));
const signOut = vi.hoisted(() => ({ signOutCurrentSession: vi.fn() }));
vi.mock("../../core/auth/signOut", () => signOut);

beforeEach(() => {
  sync.syncStatus = "error";
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  delete (window as { __SHELL_INTERNALS__?: unknown }).__SHELL_INTERNALS__;
});

const frame = () => render(<AppShell ownerUserId="u1">body</AppShell>);
const wideItems = () => within(screen.getByRole("navigation", { name: "Status and account" }));

it("offers Retry after a synchronisation error, in the header and in the narrow menu", () => {
  frame();
  fireEvent.click(wideItems().getByRole("button", { name: "Retry" }));
  expect(sync.syncNow).toHaveBeenCalledWith();
  const menuButton = screen.getByRole("button", { name: "Open status and account menu" });
  fireEvent.click(menuButton);
  expect(menuButton.getAttribute("aria-expanded")).toBe("true");
  const menu = document.getElementById(menuButton.getAttribute("aria-controls")!)!;
  expect(within(menu).getByText("Sync error")).toBeTruthy();
  fireEvent.click(within(menu).getByRole("button", { name: "Retry" }));
  expect(sync.syncNow).toHaveBeenCalledTimes(2);
  fireEvent.click(menuButton);
  expect(document.getElementById(menuButton.getAttribute("aria-controls")!)).toBeNull();
});

it("shows no Retry while synced", () => {
  sync.syncStatus = "synced";
  frame();
  expect(wideItems().getByText("Synced")).toBeTruthy();
  expect(screen.queryByRole("button", { name: "Retry" })).toBeNull();
});

it("keeps Log out disabled while signing out, and gives it back when that fails", async () => {
  let fail!: (error: Error) => void;
  signOut.signOutCurrentSession.mockReturnValue(new Promise((_, reject) => (fail = reject)));
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  frame();
  const logOut = wideItems().getByRole("button", { name: "Log out" }) as HTMLButtonElement;
  fireEvent.click(logOut);
  fireEvent.click(logOut);
  expect(signOut.signOutCurrentSession).toHaveBeenCalledTimes(1);
  expect(logOut.disabled).toBe(true);
  await act(async () => fail(new Error("offline")));
  expect(logOut.disabled).toBe(false);
  error.mockRestore();
});

it("inside the shell offers the compact timer and never the download link", async () => {
  const invoke = vi.fn(async () => null);
  (window as { __SHELL_INTERNALS__?: unknown }).__SHELL_INTERNALS__ = { invoke };
  frame();
  fireEvent.click(await wideItems().findByRole("button", { name: "Open compact timer" }));
  // The window leaves the page once the page's writes are done.
  await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith("open_compact_timer", {}));
  expect(screen.queryByRole("link", { name: "Download Zentimo desktop app for macOS" })).toBeNull();
  // The compact timer's and the narrow menu's buttons show only icons: their tooltips name them.
  expect(iconButtonCount(document.body)).toBe(2);
  expect(iconButtonsWithoutMatchingTooltip(document.body)).toEqual([]);
});

it("in a browser shows no compact timer button", () => {
  frame();
  expect(screen.queryByRole("button", { name: "Open compact timer" })).toBeNull();
});

it("hands its content the first pull's progress until that pull has finished, and no later pull's", () => {
  localStorage.clear();
  let renders = 0;
  function Progress() {
    renders++;
    const pageSync = useContext(PageSyncContext);
    const progress = pageSync?.pullProgress;
    return <output aria-label="Pull progress">{progress ? `${progress.received} of ${progress.total ?? "?"}` : "none"}</output>;
  }
  render(
    <AppShell ownerUserId="new-device">
      <Progress />
    </AppShell>,
  );
  const shown = () => screen.getByRole("status", { name: "Pull progress" }).textContent;
  expect(shown()).toBe("none");
  act(() => sync.options!.onPullProgress!({ received: 1_000, total: 2_500 }));
  expect(shown()).toBe("1000 of 2500");
  act(() => void sync.options!.onRecordsPulled!());
  expect(shown()).toBe("none");
  // A later pull's progress is not even rendered.
  const rendered = renders;
  act(() => sync.options!.onPullProgress!({ received: 0, total: null }));
  act(() => sync.options!.onPullProgress!({ received: 1_000, total: 2_500 }));
  expect([shown(), renders]).toEqual(["none", rendered]);
});
