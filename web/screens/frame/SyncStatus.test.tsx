// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import type { SyncStatus as Status } from "../../core/sync/syncController";
import { SyncStatus } from "./SyncStatus";

afterEach(cleanup);

it.each<[Status, boolean, string, boolean]>([
  ["offline", false, "Offline", false],
  ["offline", true, "Offline: saved on this device", false],
  ["synced", true, "Synced", false],
  ["error", true, "Sync error", true],
])("shows %s (wide: %s) as %s", (status, wide, label, retry) => {
  render(<SyncStatus status={status} wide={wide} onRetry={vi.fn()} />);
  expect(screen.getByRole("status").textContent).toBe(label);
  expect(screen.queryByRole("button", { name: "Retry" }) !== null).toBe(retry);
});
