// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ImportRecords } from "../../core/import/importWrite";
import { testCustomer } from "../../core/testRecords";
import { ImportPanel, type ImportPanelProps } from "./ImportPanel";

const fixture = (name: string) => readFileSync(resolve("web/core/import/fixtures", name), "utf8");

afterEach(cleanup);

function renderPanel(onWrite: ImportPanelProps["onWrite"] = vi.fn(async (records: ImportRecords) => records.sessions.length)) {
  render(<ImportPanel ownerUserId="u1" customers={[testCustomer({ name: "Acme Studio" })]} sessions={[]} onWrite={onWrite} timeZone="Europe/Berlin" />);
  fireEvent.click(screen.getByText("Import time entries"));
  return onWrite;
}

async function choose(name: string, text: string, size?: number) {
  const file = new File([text], name, { type: "text/csv" });
  if (size !== undefined) Object.defineProperty(file, "size", { value: size });
  await act(async () => void fireEvent.change(screen.getByLabelText("CSV file"), { target: { files: [file] } }));
}

// Text and label queries: role queries walk the whole tree and are slow under load.
const importButton = () => screen.getByText(/^Import \d+ sessions?$/);

describe("ImportPanel", () => {
  it("previews a report, asks the price of a customer the file does not price, and writes only once confirmed", async () => {
    const onWrite = renderPanel();
    await choose("entries.csv", "Client,Project,Description,Start date,Start time,End date,End time,Duration\nAcme Studio,,Kick-off,2026-12-01,09:00,2026-12-01,10:00,01:00:00\nBeta,,Call,2026-12-01,10:00,2026-12-01,10:30,00:30:00\nBeta,,,2026-12-01,xx,2026-12-01,11:00,00:30:00\n");

    const preview = screen.getByLabelText("Import preview");
    expect(within(preview).getByText("Toggl Track report · entries.csv")).toBeTruthy();
    expect(within(screen.getByLabelText("Refused rows")).getByText('Line 4: Start time "xx" is not a time')).toBeTruthy();
    expect(within(preview).getByText("Enter a rate of 0 or more")).toBeTruthy();
    expect(importButton()).toHaveProperty("disabled", true);

    fireEvent.change(screen.getByLabelText("Hourly rate for Beta"), { target: { value: "70" } });
    fireEvent.change(screen.getByLabelText("Currency for Beta"), { target: { value: "ch" } });
    expect(within(preview).getByText("A currency needs three letters")).toBeTruthy();
    expect(onWrite).not.toHaveBeenCalled();
    fireEvent.change(screen.getByLabelText("Currency for Beta"), { target: { value: "chf" } });

    await act(async () => void fireEvent.click(importButton()));
    expect(onWrite).toHaveBeenCalledTimes(1);
    const [records] = vi.mocked(onWrite).mock.calls[0];
    expect(records.customers).toMatchObject([{ name: "Beta", hourlyRate: 70, currency: "CHF" }]);
    expect(records.sessions.map(({ startedAt, customerId }) => [startedAt, customerId === "c1"])).toEqual([
      ["2026-12-01T08:00:00.000Z", true],
      ["2026-12-01T09:00:00.000Z", false],
    ]);
    expect(screen.getByText("Imported 2 sessions.")).toBeTruthy();
  });

  it("asks for the date order before it shows anything to import", async () => {
    renderPanel();
    await choose("clockify.csv", fixture("clockify-detailed.csv"));
    expect(importButton()).toHaveProperty("disabled", true);
    expect(screen.queryByText("sessions to create")).toBeNull();
    fireEvent.click(screen.getByLabelText("Day first (31/12/2026)"));
    expect(importButton()).toHaveProperty("disabled", false);
    expect(screen.getByText("sessions to create").previousSibling?.textContent).toBe("2");
  });

  it("says when rows are laid out from 09:00", async () => {
    renderPanel();
    await choose("harvest.csv", fixture("harvest-detailed.csv"));
    expect(screen.getByText(/each day's entries start at 09:00 your time/)).toBeTruthy();
  });

  it.each([
    ["a file of another kind", "Name,Hours\nx,1\n", undefined, /not a detailed time report of Toggl Track, Clockify or Harvest/],
    ["a file over the size bound", "Client\n", 21 * 1024 * 1024, /The file is larger than 20 MB\./],
  ])("refuses %s with a clear message", async (_case, text, size, message) => {
    const onWrite = renderPanel();
    await choose("x.csv", text, size);
    expect(screen.getByText(message).getAttribute("role")).toBe("alert");
    expect(screen.queryByLabelText("Import preview")).toBeNull();
    expect(onWrite).not.toHaveBeenCalled();
  });

  it("says how far a failed import came and that a second one skips it", async () => {
    renderPanel(async (_records, onProgress) => {
      onProgress(1, 2);
      throw new Error("quota exceeded");
    });
    await choose("toggl.csv", fixture("toggl-detailed.csv"));
    await act(async () => void fireEvent.click(importButton()));
    expect(screen.getByText("The import stopped after 1 of 4 sessions. Import the file again to add the rest: what is already in is skipped.").getAttribute("role")).toBe("alert");
  });
});
