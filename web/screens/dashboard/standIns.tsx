// Stand-ins for pieces another developer is building, with the same contract; removed when theirs land.
import type { Customer } from "../../core/records";
import { getCustomerVisual } from "../../ui/customerVisual";

const AVATAR_SIZES = { sm: "size-8 text-[0.7rem]", md: "size-10 text-xs", lg: "size-16 text-xl" };

export function CustomerAvatar({ customer, size = "md" }: { customer: Pick<Customer, "id" | "name">; size?: "sm" | "md" | "lg" }) {
  const visual = getCustomerVisual(customer);
  return (
    <span aria-hidden className={`inline-flex shrink-0 items-center justify-center rounded-full font-bold ${AVATAR_SIZES[size]} ${visual.avatarClassName}`}>
      {visual.initials}
    </span>
  );
}

import { DEFAULT_TIMER_PREFERENCES, type TimerPreferences, type TimerState } from "../../core/records";
import { getShellInvoke } from "../../core/bridge/shellRuntime";

export type NotificationPermissionValue = "granted" | "denied" | "default" | "unsupported";
export interface LastAutoStop {
  stoppedAt: string;
  signal: string;
  label: string;
}

export interface DesktopBridge {
  capabilities: { shell: boolean };
  openDashboard(): void;
  openCompactTimer(): void;
}

export function createDesktopBridge(): DesktopBridge {
  const invoke = getShellInvoke();
  return {
    capabilities: { shell: Boolean(invoke) },
    openDashboard: () => (invoke ? void invoke("open_dashboard") : window.location.assign("/app/")),
    openCompactTimer: () => (invoke ? void invoke("open_compact_timer") : window.location.assign("/desktop/")),
  };
}

export function useIdleTimerPolicy(_options: { state: TimerState; onAutoStop(stoppedAt: string): Promise<void>; onReminderStart?(): void }) {
  return {
    preferences: DEFAULT_TIMER_PREFERENCES as TimerPreferences,
    reminder: {
      visible: false,
      message: "No timer is running. Start one if you are working.",
      lastAutoStop: null as LastAutoStop | null,
      notificationPermission: "unsupported" as NotificationPermissionValue,
      onDismiss() {},
      onStart() {},
    },
  };
}

export function useTrayStateSync(_options: object): void {}
export function useTimerCommandListener(_options: object): void {}

export function AutoStopNotice(_props: { record: LastAutoStop | null; className?: string }) {
  return null;
}

export function TimerSettingsPanel(_props: { expanded: boolean; onToggleExpanded(): void }) {
  return null;
}
