import { useState, type ReactNode } from "react";
import type { InputIdleSupport, NotificationPermissionValue } from "../core/bridge/commands";
import { isMacPlatform } from "../core/platform";
import { diagnosticsLines, type NotificationDiagnostics } from "../core/bridge/notifications";
import type { LastAutoStop } from "../core/idle/autoStop";
import { MAX_SETTING_MINUTES, parseMinutesSetting } from "../core/idle/minutes";
import type { IdleSignals, TimerPreferences, TimerPreferencesChange } from "../core/records";
import { shortcutFromKeyPress } from "../core/bridge/shortcuts";
import type { GlobalShortcutState } from "../core/bridge/commands";
import type { IdleReminder } from "../hooks/useIdleTimerPolicy";
import type { ShortcutsView } from "../hooks/useGlobalShortcuts";
import { AutoStopNotice } from "./AutoStopNotice";
import { fieldLabel, secondaryButton, textInput } from "./buttonStyles";
import { Panel, PanelToggle } from "./Panel";

type Outcome = "sent" | "failed" | null;

export interface TimerSettingsPanelProps
  extends Pick<IdleReminder, "onEnableNotifications" | "onSendTestNotification" | "onTestNotificationSound" | "onReadNotificationDiagnostics"> {
  preferences: TimerPreferences;
  expanded: boolean;
  onToggle(): void;
  notificationPermission: NotificationPermissionValue;
  lastAutoStop: LastAutoStop | null;
  /** Whether the desktop tells how long input has been idle; "unknown" says nothing. */
  inputIdleSupport?: InputIdleSupport;
  /** What the desktop made of the global shortcuts; none outside the shell. */
  shortcuts?: ShortcutsView;
  /** A change of one setting, to be applied to the newest stored preferences. */
  onChange(change: TimerPreferencesChange): void;
}

function Checkbox({ label, checked, disabled, onChange }: { label: string; checked: boolean; disabled?: boolean; onChange(checked: boolean): void }) {
  return (
    <label className={`flex items-center gap-2 text-sm ${disabled ? "text-slate-400" : ""}`}>
      <input
        type="checkbox"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
        className="h-4 w-4 accent-[#14735f]"
      />
      {label}
    </label>
  );
}

/**
 * A minutes setting. What is typed stays in the field while it is being edited; only a whole
 * number from 1 reaches the preferences, and leaving the field shows the kept value again.
 */
function MinutesField({ label, value, onChange }: { label: string; value: number; onChange(minutes: number): void }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <label className={`flex flex-col gap-1 ${fieldLabel}`}>
      {label}
      <input
        type="number"
        inputMode="numeric"
        min={1}
        max={MAX_SETTING_MINUTES}
        step={1}
        value={draft ?? String(value)}
        onChange={(event) => {
          setDraft(event.target.value);
          const minutes = parseMinutesSetting(event.target.value);
          if (minutes !== null) onChange(minutes);
        }}
        onBlur={() => setDraft(null)}
        className={textInput}
      />
    </label>
  );
}

/**
 * One global shortcut: focus the field and press the keys. The field shows the keys asked for;
 * below them what the desktop bound, which a desktop that confirms keys itself may have changed.
 */
function ShortcutField({ label, value, state, onChange }: { label: string; value: string; state: GlobalShortcutState | null; onChange(keys: string): void }) {
  const [problem, setProblem] = useState<string | null>(null);
  const id = `shortcut-${label.replace(/\W+/g, "-").toLowerCase()}`;
  return (
    <div className="space-y-1">
      <label htmlFor={id} className={fieldLabel}>
        {label}
      </label>
      <div className="flex gap-2">
        <input
          id={id}
          readOnly
          value={value}
          placeholder="Off: click and press the keys"
          onKeyDown={(event) => {
            // Tab and Escape keep their meaning, so the field never traps the keyboard.
            if ((event.code === "Tab" || event.code === "Escape") && !event.ctrlKey && !event.altKey && !event.metaKey) return;
            event.preventDefault();
            const read = shortcutFromKeyPress(event);
            if (!read) return;
            if ("error" in read) return setProblem(read.error);
            setProblem(null);
            onChange(read.shortcut);
          }}
          onBlur={() => setProblem(null)}
          className={`${textInput} min-w-0 flex-1 font-mono`}
        />
        {value && (
          <button type="button" className={secondaryButton} onClick={() => onChange("")} aria-label={`Clear ${label}`}>
            Clear
          </button>
        )}
      </div>
      {problem && <p className="text-sm text-[#b42318]">{problem}</p>}
      {!problem && value && state?.bound && <p className="text-sm text-slate-700">Bound to {state.bound}</p>}
      {!problem && value && state?.error && <p className="text-sm text-[#b42318]">{state.error}</p>}
    </div>
  );
}

function ShortcutsBox({ preferences, view, change }: { preferences: TimerPreferences; view: ShortcutsView; change(fields: Partial<TimerPreferences>): void }) {
  if (view.kind === "browser") return null;
  const status = view.kind === "bound" ? view.status : null;
  if (status && !status.available)
    return (
      <Box title="Global shortcuts">
        <p className="text-sm text-slate-500">Global shortcuts are not available on this desktop</p>
        {status.reason && <p className="break-words text-xs text-slate-500">{status.reason}</p>}
      </Box>
    );
  return (
    <Box title="Global shortcuts">
      <ShortcutField label="Start or stop the timer" value={preferences.shortcutToggleTimer} state={status?.toggleTimer ?? null} onChange={(keys) => change({ shortcutToggleTimer: keys })} />
      <ShortcutField label="Show the window" value={preferences.shortcutShowWindow} state={status?.showWindow ?? null} onChange={(keys) => change({ shortcutShowWindow: keys })} />
      {view.kind === "binding" && <p className="text-sm text-slate-500">Waiting for the desktop to confirm the shortcuts...</p>}
      {view.kind === "failed" && <p className="text-sm text-[#b42318]">{view.message}</p>}
      {status?.method === "desktop portal" && <p className="text-xs text-slate-500">The desktop confirms the keys and may bind others; change them in the desktop's settings.</p>}
    </Box>
  );
}

function Box({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="space-y-2 rounded-xl border border-slate-200 bg-slate-50 p-3">
      <legend className="px-1 text-xs font-semibold uppercase tracking-wide text-slate-500">{title}</legend>
      {children}
    </fieldset>
  );
}

/** The idle stop and reminder preferences, with the notification permission, tests and diagnostics. */
export function TimerSettingsPanel(props: TimerSettingsPanelProps) {
  const { preferences, expanded, onToggle, notificationPermission: permission, lastAutoStop, onChange } = props;
  const [testOutcome, setTestOutcome] = useState<Outcome>(null);
  const [soundOutcome, setSoundOutcome] = useState<Outcome>(null);
  const [diagnostics, setDiagnostics] = useState<NotificationDiagnostics | null>(null);

  const change = (fields: Partial<TimerPreferences>) => onChange((current) => ({ ...current, ...fields }));
  const changeSignal = (signal: keyof IdleSignals, on: boolean) =>
    onChange((current) => ({ ...current, idleSignals: { ...current.idleSignals, [signal]: on } }));
  const showDiagnostics = (read: NotificationDiagnostics | null) => {
    if (read) setDiagnostics(read);
  };

  async function sendTestNotification() {
    setTestOutcome(null);
    setTestOutcome((await props.onSendTestNotification()) ? "sent" : "failed");
    showDiagnostics(await props.onReadNotificationDiagnostics());
  }

  async function testSound() {
    setSoundOutcome(null);
    const read = await props.onTestNotificationSound();
    showDiagnostics(read);
    setSoundOutcome(!read || read.lastError ? "failed" : "sent");
  }

  const testable = permission === "granted" || permission === "default";
  return (
    <Panel>
      <PanelToggle label="Timer settings" title="Idle stop and reminders" expanded={expanded} onToggle={onToggle} />
      {expanded && (
        <div className="space-y-3 px-4 pb-4">
          <AutoStopNotice record={lastAutoStop} />
          <Checkbox label="Auto-stop running timers after inactivity" checked={preferences.autoStopOnIdle} onChange={(on) => change({ autoStopOnIdle: on })} />
          <MinutesField label="Idle threshold minutes" value={preferences.idleThresholdMinutes} onChange={(minutes) => change({ idleThresholdMinutes: minutes })} />
          <Box title="Signals">
            <Checkbox label="Sleep or wake gaps" checked={preferences.idleSignals.sleep} onChange={(on) => changeSignal("sleep", on)} />
            <Checkbox label="Screen lock signals" checked={preferences.idleSignals.screenLock} onChange={(on) => changeSignal("screenLock", on)} />
            <Checkbox label="Idle from keyboard and mouse" checked={preferences.idleSignals.inputIdle} onChange={(on) => changeSignal("inputIdle", on)} />
            {props.inputIdleSupport === "unavailable" && <p className="text-sm text-slate-500">Idle detection from input is not available on this desktop</p>}
            <Checkbox label="Hidden tab or heartbeat gaps" checked={preferences.idleSignals.visibilityGap} onChange={(on) => changeSignal("visibilityGap", on)} />
          </Box>
          <Checkbox label="Remind me when no timer is running" checked={preferences.idleReminderEnabled} onChange={(on) => change({ idleReminderEnabled: on })} />
          <Box title="Notifications">
            <Checkbox
              label="Send system notifications for idle reminders"
              checked={preferences.idleReminderSystemNotifications && permission === "granted"}
              disabled={permission === "unsupported" || permission === "denied"}
              onChange={(on) => (on ? void props.onEnableNotifications() : change({ idleReminderSystemNotifications: false }))}
            />
            {permission === "default" && (
              <button type="button" className={secondaryButton} onClick={() => void props.onEnableNotifications()}>
                Enable notifications
              </button>
            )}
            {permission === "granted" && <p className="text-sm text-slate-700">System notifications are enabled.</p>}
            {testable && (
              <div className="flex flex-wrap gap-2">
                <button type="button" className={secondaryButton} onClick={() => void sendTestNotification()}>
                  Send test notification
                </button>
                <button type="button" className={secondaryButton} onClick={() => void testSound()}>
                  Test sound
                </button>
                <button type="button" className={secondaryButton} onClick={() => void props.onReadNotificationDiagnostics().then(showDiagnostics)}>
                  Run diagnostics
                </button>
              </div>
            )}
            <div role="status" className="space-y-1 text-sm">
              {testOutcome === "sent" && <p>Test notification sent. {isMacPlatform() ? "Check Notification Center" : "Check the desktop's notification list"} if no banner appears.</p>}
              {testOutcome === "failed" && (
                <p className="text-[#b42318]">
                  Could not send a test notification. Check {isMacPlatform() ? "macOS notification settings" : "Notifications in the desktop's settings"}.
                </p>
              )}
              {soundOutcome === "sent" && <p>Test sound played.</p>}
              {soundOutcome === "failed" && <p className="text-[#b42318]">Could not play the test sound.</p>}
            </div>
            {diagnostics && (
              <dl className="grid grid-cols-[auto_1fr] gap-x-2 text-xs text-slate-700">
                {diagnosticsLines(diagnostics).map(([label, value]) => (
                  <div key={label} className="contents">
                    <dt className="font-semibold">{label}</dt>
                    <dd className="break-all">{value}</dd>
                  </div>
                ))}
              </dl>
            )}
            {permission === "denied" && <p className="text-sm text-[#b42318]">Notifications are blocked in system or browser settings.</p>}
            {permission === "unsupported" && <p className="text-sm text-slate-500">System notifications are not available in this environment.</p>}
          </Box>
          <div className="grid grid-cols-2 gap-3">
            <MinutesField label="Reminder after minutes" value={preferences.idleReminderAfterMinutes} onChange={(minutes) => change({ idleReminderAfterMinutes: minutes })} />
            <MinutesField label="Repeat every minutes" value={preferences.idleReminderRepeatMinutes} onChange={(minutes) => change({ idleReminderRepeatMinutes: minutes })} />
          </div>
          {props.shortcuts && <ShortcutsBox preferences={preferences} view={props.shortcuts} change={change} />}
        </div>
      )}
    </Panel>
  );
}
