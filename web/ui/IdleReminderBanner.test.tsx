// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import type { NotificationPermissionValue } from "../core/bridge/commands";
import type { IdleReminder } from "../hooks/useIdleTimerPolicy";
import { IdleReminderBanner } from "./IdleReminderBanner";
import { iconButtonCount, iconButtonsWithoutMatchingTooltip } from "./testIconButtons";

function reminder(fields: Partial<IdleReminder> = {}): IdleReminder {
  return {
    visible: true,
    message: "No timer is running. Start one if you are working.",
    lastAutoStop: null,
    notificationPermission: "granted",
    onDismiss: vi.fn(),
    onStart: vi.fn(),
    onEnableNotifications: vi.fn(async () => "granted" as const),
    onSendTestNotification: vi.fn(async () => true),
    onTestNotificationSound: vi.fn(async () => null),
    onReadNotificationDiagnostics: vi.fn(async () => null),
    ...fields,
  };
}

afterEach(cleanup);

it("shows the message with its actions and nothing while hidden", () => {
  const shown = reminder();
  const { rerender } = render(<IdleReminderBanner reminder={shown} startLabel="Choose customer" />);
  expect(screen.getByText("No timer is running. Start one if you are working.")).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Choose customer" }));
  fireEvent.click(screen.getByRole("button", { name: "Dismiss timer reminder" }));
  expect(shown.onStart).toHaveBeenCalledTimes(1);
  expect(shown.onDismiss).toHaveBeenCalledTimes(1);
  expect(iconButtonCount(document.body)).toBe(1);
  expect(iconButtonsWithoutMatchingTooltip(document.body)).toEqual([]);

  rerender(<IdleReminderBanner reminder={{ ...shown, visible: false }} startLabel="Choose customer" />);
  expect(screen.queryByRole("status")).toBeNull();
});

it.each<[NotificationPermissionValue, boolean, boolean]>([
  ["default", true, false],
  ["denied", false, true],
  ["granted", false, false],
  ["unsupported", false, false],
])("with the permission %s offers enabling: %s, says blocked: %s", (permission, offers, blocked) => {
  const shown = reminder({ notificationPermission: permission });
  render(<IdleReminderBanner reminder={shown} startLabel="Start timer" />);
  expect(screen.queryByRole("button", { name: "Enable notifications" }) !== null).toBe(offers);
  expect(screen.queryByText("System notifications are blocked.") !== null).toBe(blocked);
  if (offers) {
    fireEvent.click(screen.getByRole("button", { name: "Enable notifications" }));
    expect(shown.onEnableNotifications).toHaveBeenCalled();
  }
});
