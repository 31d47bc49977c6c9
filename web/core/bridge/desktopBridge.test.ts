// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { DEFAULT_TIMER_PREFERENCES } from "../records";
import { createDesktopBridge } from "./desktopBridge";
import { signedOutTrayState } from "./trayState";

const trayState = signedOutTrayState(DEFAULT_TIMER_PREFERENCES, "granted");

describe("opening windows", () => {
  it.each([
    ["openDashboard", "open_dashboard", "/app/"],
    ["openCompactTimer", "open_compact_timer", "/desktop/"],
  ] as const)("%s invokes %s in the shell and navigates to %s outside it, once the page's writes are done", async (member, command, url) => {
    const open = vi.fn();
    const invoke = vi.fn(async () => null);
    let written = () => {};
    const whenWritten = () => new Promise<void>((resolve) => (written = resolve));
    createDesktopBridge({ open, invoke, whenWritten })[member]();
    await Promise.resolve();
    expect(invoke).not.toHaveBeenCalled();
    written();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith(command, {}));
    expect(open).not.toHaveBeenCalled();

    createDesktopBridge({ open, whenWritten })[member]();
    await Promise.resolve();
    expect(open).not.toHaveBeenCalled();
    written();
    await vi.waitFor(() => expect(open).toHaveBeenCalledWith(url));
  });

  it("prefers the given openers and logs a refused command", async () => {
    const shellOpenDashboard = vi.fn();
    const invoke = vi.fn(async () => Promise.reject("window shell error"));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = createDesktopBridge({ shellOpenDashboard, invoke });
    bridge.openDashboard();
    await vi.waitFor(() => expect(shellOpenDashboard).toHaveBeenCalled());
    bridge.openCompactTimer();
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith("[desktop] open_compact_timer failed:", "window shell error"));
    error.mockRestore();
  });

  it("knows a shell by any of its openers or an invoke function", () => {
    expect(createDesktopBridge().capabilities.shell).toBe(false);
    expect(createDesktopBridge({ shellOpenCompactTimer: () => {} }).capabilities.shell).toBe(true);
    expect(createDesktopBridge({ invoke: async () => null }).capabilities.shell).toBe(true);
  });

  it("finds the shell's invoke function on the page", async () => {
    const invoke = vi.fn(async () => null);
    Object.assign(window, { __SHELL_INTERNALS__: { invoke } });
    try {
      createDesktopBridge().openDashboard();
      await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith("open_dashboard", {}));
    } finally {
      delete (window as { __SHELL_INTERNALS__?: unknown }).__SHELL_INTERNALS__;
    }
  });
});

describe("the tray state push", () => {
  it("sends the state under its key and passes the shell's refusal on", async () => {
    const invoke = vi.fn(async () => null);
    await createDesktopBridge({ invoke }).updateTrayState(trayState);
    expect(invoke).toHaveBeenCalledWith("set_tray_state", { state: trayState });

    const refusing = createDesktopBridge({ invoke: () => Promise.reject("invalid args `state` for command `set_tray_state`: …") });
    await expect(refusing.updateTrayState(trayState)).rejects.toMatch(/^invalid args/);
  });

  it("does nothing outside the shell", async () => {
    await expect(createDesktopBridge().updateTrayState(trayState)).resolves.toBeUndefined();
  });
});

describe("shell events", () => {
  it.each([
    ["onTrayAction", "bw-tray-action", { type: "pause" }],
    ["onSystemIdleSignal", "bw-system-idle-signal", { type: "heartbeat-gap", occurredAt: 1 }],
  ] as const)("%s passes each %s detail until it is ended", (member, type, detail) => {
    const bridge = createDesktopBridge();
    const first = vi.fn();
    const second = vi.fn();
    const endFirst = bridge[member](first);
    bridge[member](second);
    window.dispatchEvent(new CustomEvent(type, { detail }));
    endFirst();
    window.dispatchEvent(new CustomEvent(type, { detail }));
    expect(first.mock.calls).toEqual([[detail]]);
    expect(second.mock.calls).toEqual([[detail], [detail]]);
  });
});
