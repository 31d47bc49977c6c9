// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Customer } from "../../core/records";
import { testCustomer } from "../../core/testRecords";
import { CustomerManagementPanel, type CustomerManagementPanelProps, type EditCustomerRequest } from "./CustomerManagementPanel";

afterEach(cleanup);

const acme = testCustomer({ id: "c1", name: "Acme", hourlyRate: 80, currency: "EUR" });
const globex = testCustomer({ id: "c2", name: "Globex", hourlyRate: 120.5, currency: "USD", isPinned: true });
const oldCo = testCustomer({ id: "c3", name: "Old Co", isActive: false, deletedAt: "2025-03-02T08:00:00.000Z" });

function renderPanel(fields: Partial<CustomerManagementPanelProps> = {}) {
  const handlers = {
    onSaveCustomer: vi.fn(async () => {}),
    onUpdateCustomer: vi.fn(async () => {}),
    onTogglePinned: vi.fn(async () => {}),
    onArchiveCustomer: vi.fn(async () => {}),
    onRestoreCustomer: vi.fn(async () => {}),
  };
  const props: CustomerManagementPanelProps = {
    customers: [acme, globex, oldCo],
    isExpanded: true,
    onToggleExpanded: () => {},
    editCustomerRequest: null,
    ...handlers,
    ...fields,
  };
  const view = render(<CustomerManagementPanel {...props} />);
  return { ...handlers, rerender: (changes: Partial<CustomerManagementPanelProps>) => view.rerender(<CustomerManagementPanel {...props} {...changes} />) };
}

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
/** The listed names, in table order, read from each row's first action. */
const rowNames = () =>
  within(screen.getByRole("table", { name: "Customer management" }))
    .getAllByRole("button", { name: /^(Edit|Restore) / })
    .map((button) => button.getAttribute("aria-label")!.replace(/^\w+ /, ""));

describe("customer form", () => {
  it("adds with trimmed values and the currency in capitals, then clears", async () => {
    const { onSaveCustomer } = renderPanel();
    fireEvent.change(field("Customer name"), { target: { value: "  Initech  " } });
    fireEvent.change(field("Hourly rate"), { target: { value: "95.5" } });
    fireEvent.change(field("Currency"), { target: { value: " gb" } });
    expect(field("Currency").value).toBe(" GB");
    fireEvent.change(field("Currency"), { target: { value: "gbp" } });
    fireEvent.click(field("Pinned"));
    fireEvent.click(screen.getByRole("button", { name: "Add Customer" }));
    expect(onSaveCustomer).toHaveBeenCalledWith({ name: "Initech", hourlyRate: 95.5, currency: "GBP", isPinned: true });
    await vi.waitFor(() => expect(field("Customer name").value).toBe(""));
    expect([field("Hourly rate").value, field("Currency").value, field("Pinned").checked]).toEqual(["", "USD", false]);
  });

  it.each([
    ["a two-letter currency", "Initech", "EU", "Currency", "Use an ISO 4217 currency code: three letters, such as USD"],
    ["a currency with a digit", "Initech", "EU1", "Currency", "Use an ISO 4217 currency code: three letters, such as USD"],
    ["a name of only spaces", "   ", "EUR", "Customer name", "Enter a customer name"],
  ])("refuses %s with a message under its field, keeping what was typed", async (_case, name, currency, refusedField, message) => {
    const { onSaveCustomer } = renderPanel();
    fireEvent.change(field("Customer name"), { target: { value: name } });
    fireEvent.change(field("Hourly rate"), { target: { value: "10" } });
    fireEvent.change(field("Currency"), { target: { value: currency } });
    fireEvent.click(screen.getByRole("button", { name: "Add Customer" }));
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", message);
    expect(field(refusedField).getAttribute("aria-invalid")).toBe("true");
    expect(field(refusedField).getAttribute("aria-describedby")).toBe(screen.getByRole("alert").id);
    expect(onSaveCustomer).not.toHaveBeenCalled();
    expect([field("Customer name").value, field("Currency").value]).toEqual([name, currency]);

    fireEvent.change(field("Customer name"), { target: { value: "Initech" } });
    fireEvent.change(field("Currency"), { target: { value: "eur" } });
    fireEvent.click(screen.getByRole("button", { name: "Add Customer" }));
    expect(onSaveCustomer).toHaveBeenCalledWith({ name: "Initech", hourlyRate: 10, currency: "EUR", isPinned: false });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps what was typed when saving fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    renderPanel({ onSaveCustomer: vi.fn(async () => Promise.reject(new Error("quota"))) });
    fireEvent.change(field("Customer name"), { target: { value: "Initech" } });
    fireEvent.change(field("Hourly rate"), { target: { value: "10" } });
    fireEvent.click(screen.getByRole("button", { name: "Add Customer" }));
    await vi.waitFor(() => expect(error).toHaveBeenCalled());
    expect(field("Customer name").value).toBe("Initech");
    error.mockRestore();
  });

  it("edits a customer, then returns to add mode", async () => {
    const { onUpdateCustomer } = renderPanel();
    fireEvent.click(screen.getByRole("button", { name: "Edit Globex" }));
    expect([field("Customer name").value, field("Hourly rate").value, field("Currency").value, field("Pinned").checked]).toEqual([
      "Globex",
      "120.5",
      "USD",
      true,
    ]);
    fireEvent.change(field("Hourly rate"), { target: { value: "130" } });
    fireEvent.click(screen.getByRole("button", { name: "Update customer" }));
    expect(onUpdateCustomer).toHaveBeenCalledWith(globex, { name: "Globex", hourlyRate: 130, currency: "USD", isPinned: true });
    await screen.findByRole("button", { name: "Add Customer" });
    expect(field("Customer name").value).toBe("");

    fireEvent.click(screen.getByRole("button", { name: "Edit Acme" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("button", { name: "Add Customer" })).toBeTruthy();
    expect(onUpdateCustomer).toHaveBeenCalledTimes(1);
  });

  it("opens each edit request, the same customer twice too, and leaves edit mode when the customer is archived", () => {
    const view = renderPanel();
    const request = (sequence: number): EditCustomerRequest => ({ customerId: "c1", sequence });
    view.rerender({ editCustomerRequest: request(1) });
    expect(field("Customer name").value).toBe("Acme");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    view.rerender({ editCustomerRequest: request(2) });
    expect(field("Customer name").value).toBe("Acme");
    view.rerender({ editCustomerRequest: request(2), customers: [{ ...acme, isActive: false, deletedAt: "2025-03-03T08:00:00.000Z" }, globex] });
    expect(screen.getByRole("button", { name: "Add Customer" })).toBeTruthy();
    expect(field("Customer name").value).toBe("");
  });
});

describe("customer table", () => {
  it("lists active customers pinned first and counts only them; archived ones on request, with Restore alone", () => {
    const { onRestoreCustomer, onTogglePinned, onArchiveCustomer } = renderPanel();
    expect(screen.getByText("2 active")).toBeTruthy();
    expect(rowNames()).toEqual(["Globex", "Acme"]);
    fireEvent.click(screen.getByLabelText("Show archived customers"));
    expect(rowNames()).toEqual(["Globex", "Acme", "Old Co"]);
    const oldRow = screen.getAllByRole("row")[3];
    expect(within(oldRow).getByText("Archived")).toBeTruthy();
    expect(within(oldRow).getAllByRole("button").map((button) => button.getAttribute("aria-label"))).toEqual(["Restore Old Co"]);
    fireEvent.click(within(oldRow).getByRole("button"));
    fireEvent.click(screen.getByRole("button", { name: "Unpin Globex" }));
    fireEvent.click(screen.getByRole("button", { name: "Archive Acme" }));
    expect([onRestoreCustomer.mock.calls, onTogglePinned.mock.calls, onArchiveCustomer.mock.calls]).toEqual([[[oldCo]], [[globex]], [[acme]]]);
    expect(screen.getByRole("button", { name: "Pin Acme" })).toBeTruthy();
  });

  it("filters anywhere in the name, ignoring case, and says when nothing matches", () => {
    renderPanel();
    fireEvent.change(screen.getByLabelText("Filter customers"), { target: { value: "LOB" } });
    expect(rowNames()).toEqual(["Globex"]);
    fireEvent.change(screen.getByLabelText("Filter customers"), { target: { value: "old" } });
    expect(screen.getByText("No customers match this view.")).toBeTruthy();
  });
});

it("maximizes into a dialog and keeps it while collapsed, without the restore button", () => {
  function Harness() {
    const [expanded, setExpanded] = useState(true);
    const customers: Customer[] = [acme];
    return (
      <CustomerManagementPanel
        customers={customers}
        isExpanded={expanded}
        onToggleExpanded={() => setExpanded(!expanded)}
        editCustomerRequest={null}
        onSaveCustomer={async () => {}}
        onUpdateCustomer={async () => {}}
        onTogglePinned={async () => {}}
        onArchiveCustomer={async () => {}}
        onRestoreCustomer={async () => {}}
      />
    );
  }
  render(<Harness />);
  fireEvent.click(screen.getByRole("button", { name: "Maximize customer management" }));
  expect(screen.getByRole("dialog", { name: "Customer management" })).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Collapse customer management" }));
  expect(screen.getByRole("dialog")).toBeTruthy();
  expect(screen.queryByRole("button", { name: "Restore customer management" })).toBeNull();
  expect(screen.queryByLabelText("Customer name")).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Expand customer management" }));
  fireEvent.click(screen.getByRole("button", { name: "Restore customer management" }));
  expect(screen.queryByRole("dialog")).toBeNull();
});
