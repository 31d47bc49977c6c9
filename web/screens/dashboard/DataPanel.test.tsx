// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildExport } from "../../core/backup/dataExport";
import { DEFAULT_TIMER_PREFERENCES } from "../../core/records";
import { testCustomer, testSession } from "../../core/testRecords";
import { DataPanel, type DataPanelProps } from "./DataPanel";

afterEach(cleanup);

const acme = testCustomer({ id: "c1", ownerUserId: "u1" });
const onDevice = testSession({ id: "s1", ownerUserId: "u1", description: "on the device", updatedAt: "2025-03-01T10:00:00.000Z" });
const exportText = (owner: string, sessions = [{ ...onDevice, description: "in the export", updatedAt: "2025-03-09T00:00:00.000Z" }]) =>
  JSON.stringify(buildExport(owner, { customers: [{ ...acme, ownerUserId: owner }], sessions: sessions.map((s) => ({ ...s, ownerUserId: owner })), preferences: DEFAULT_TIMER_PREFERENCES }, "2025-03-10T00:00:00.000Z"));

function renderPanel(onRestore: DataPanelProps["onRestore"] = vi.fn(async (plan) => plan.created.sessions.length + plan.replaced.sessions.length)) {
  render(<DataPanel ownerUserId="u1" customers={[acme]} sessions={[onDevice]} preferences={DEFAULT_TIMER_PREFERENCES} onRestore={onRestore} />);
  fireEvent.click(screen.getByText("Export and restore"));
  return onRestore;
}

async function choose(text: string) {
  await act(async () => void fireEvent.change(screen.getByLabelText("Restore from export"), { target: { files: [new File([text], "zentimo-export.json")] } }));
}

const figure = (label: string) => screen.getByText(label).previousSibling?.textContent;

describe("DataPanel", () => {
  it("warns before the export's newer version replaces a record of this device, and writes only once confirmed", async () => {
    const onRestore = renderPanel();
    await choose(exportText("u1"));
    expect(screen.getByText("From this account: records merge by id, and the newer change of each wins.")).toBeTruthy();
    expect([figure("newer in the export"), figure("kept as on this device"), figure("new sessions")]).toEqual(["1", "1", "0"]);
    expect(screen.getByText("1 records on this device will be replaced by the export's newer version.")).toBeTruthy();
    expect(onRestore).not.toHaveBeenCalled();
    await act(async () => void fireEvent.click(screen.getByText("Restore")));
    const [plan, withPreferences] = vi.mocked(onRestore).mock.calls[0];
    expect(plan.replaced.sessions.map((session) => session.description)).toEqual(["in the export"]);
    expect(withPreferences).toBe(false);
    expect(screen.getByText("Restored 1 of 1 sessions.")).toBeTruthy();
  });

  it("copies another account's export as new records", async () => {
    renderPanel();
    await choose(exportText("u2"));
    expect(screen.getByText("From another account: everything is added as new customers and sessions.")).toBeTruthy();
    expect([figure("new customers"), figure("new sessions"), figure("newer in the export")]).toEqual(["1", "1", "0"]);
  });

  it.each([
    ["a file that is not an export", "Client,Project\n", "The file is not a Zentimo export: it is not JSON."],
    ["an export of a newer version", exportText("u1").replace('"version":1', '"version":7'), /newer version of Zentimo/],
  ])("refuses %s and writes nothing", async (_case, text, message) => {
    const onRestore = renderPanel();
    await choose(text);
    expect(screen.getByText(message).getAttribute("role")).toBe("alert");
    expect(onRestore).not.toHaveBeenCalled();
  });
});
