import { Bell, X } from "lucide-react";
import type { IdleReminder } from "../hooks/useIdleTimerPolicy";
import { IconButton } from "./IconButton";

/** The in-page idle reminder, while it is visible; `startLabel` names what starting does on this screen. */
export function IdleReminderBanner({ reminder, startLabel }: { reminder: IdleReminder; startLabel: string }) {
  if (!reminder.visible) return null;
  const { message, notificationPermission, onStart, onEnableNotifications, onDismiss } = reminder;
  return (
    <div role="status" className="flex items-start gap-2 rounded-xl border border-sky-200 bg-sky-50 px-3 py-2 text-sm text-slate-800">
      <Bell aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0 text-sky-700" />
      <div className="min-w-0 flex-1 space-y-1">
        <p className="font-semibold">{message}</p>
        <div className="flex flex-wrap items-center gap-x-3 gap-y-1">
          <button type="button" onClick={onStart} className="font-semibold text-[rgb(20_115_95)] underline-offset-2 hover:underline">
            {startLabel}
          </button>
          {notificationPermission === "default" && (
            <button type="button" onClick={() => void onEnableNotifications()} className="font-semibold text-[rgb(20_115_95)] underline-offset-2 hover:underline">
              Enable notifications
            </button>
          )}
          {notificationPermission === "denied" && <span className="text-slate-600">System notifications are blocked.</span>}
        </div>
      </div>
      <IconButton label="Dismiss timer reminder" onClick={onDismiss} className="rounded-md p-1 text-slate-500 hover:bg-sky-100 hover:text-slate-800">
        <X aria-hidden="true" className="h-4 w-4" />
      </IconButton>
    </div>
  );
}
