import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { SupabaseClient } from "@supabase/supabase-js";
import { addUser, type CloudServer, customerRow, removeDataDir, signedInClient, startCloud } from "./cloud";

describe("table reads and upserts with the cloud client", () => {
  let server: CloudServer;
  let client: SupabaseClient;
  let adaId: string;

  beforeAll(async () => {
    server = await startCloud();
    adaId = addUser(server.dataDir, "ada@example.com");
    client = await signedInClient(server, "ada@example.com");
  });
  afterAll(async () => {
    await server.stop();
    removeDataDir(server.dataDir);
  });

  const readAll = async (table: string) => {
    const { data, error } = await client.from(table).select("*").eq("owner_user_id", adaId);
    expect(error).toBeNull();
    return data as Record<string, unknown>[];
  };

  it("upserts and reads customers with their JSON types", async () => {
    const row = customerRow(adaId);
    expect((await client.from("customers").upsert(row, { onConflict: "id" })).error).toBeNull();
    expect(await readAll("customers")).toEqual([row]);

    const pinned = { ...row, is_pinned: true, hourly_rate: 90, updated_at: new Date().toISOString() };
    const { data, error } = await client.from("customers").upsert(pinned, { onConflict: "id" }).select();
    expect(error).toBeNull();
    expect(data).toEqual([pinned]);
    expect(await readAll("customers")).toEqual([pinned]);
  });

  it("upserts and reads sessions", async () => {
    const now = new Date().toISOString();
    const id = crypto.randomUUID();
    const session = {
      id,
      owner_user_id: adaId,
      customer_id: crypto.randomUUID(),
      started_at: "2025-03-01T09:30:00.000Z",
      ended_at: "2025-03-01T10:30:00.000Z",
      description: "Design review",
      source: "timer",
      hourly_rate_snapshot: 85.5,
      currency_snapshot: "EUR",
      client_created_id: id,
      deleted_at: null,
      created_at: now,
      updated_at: now,
    };
    expect((await client.from("sessions").upsert(session, { onConflict: "id" })).error).toBeNull();
    const deleted = { ...session, deleted_at: now };
    expect((await client.from("sessions").upsert(deleted, { onConflict: "id" })).error).toBeNull();
    expect(await readAll("sessions")).toEqual([deleted]);
  });

  it("keeps one timer state per user with its state as JSON", async () => {
    const running = {
      kind: "running",
      customerId: crypto.randomUUID(),
      startedAt: "2025-03-01T09:30:00.000Z",
      description: "",
      hourlyRateSnapshot: 85.5,
      currencySnapshot: "EUR",
      clientCreatedId: crypto.randomUUID(),
    };
    for (const [index, state] of [running, { kind: "idle" }].entries()) {
      // Newer each time: the row keeps the newest state.
      const row = { owner_user_id: adaId, state, updated_at: new Date(Date.now() + index).toISOString() };
      expect((await client.from("active_timer_states").upsert(row, { onConflict: "owner_user_id" })).error).toBeNull();
    }
    const rows = await readAll("active_timer_states");
    expect(rows).toHaveLength(1);
    expect(rows[0].state).toEqual({ kind: "idle" });

    // A late write of an older state succeeds and leaves the row as it is.
    const late = { owner_user_id: adaId, state: running, updated_at: "2025-03-01T09:30:00.000Z" };
    expect(await client.from("active_timer_states").upsert(late, { onConflict: "owner_user_id" })).toMatchObject({ error: null, status: 201 });
    expect(await readAll("active_timer_states")).toEqual(rows);
  });

  it("answers unknown tables, columns and filters with a message", async () => {
    const table = await client.from("invoices").select("*");
    expect(table.error?.message).toMatch(/invoices/);
    const column = await client.from("customers").upsert({ ...customerRow(adaId), colour: "red" }, { onConflict: "id" });
    expect(column.error?.message).toMatch(/colour/);
    const filter = await client.from("customers").select("*").like("name", "A%");
    expect(filter.error?.message).toBeTruthy();
    const type = await client.from("customers").select("*").eq("owner_user_id", "local");
    expect(type.error?.code).toBe("22P02");
  });
});
