import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";
import { addUser, type CloudServer, customerRow, removeDataDir, signedInClient, sleep, startCloud, waitFor } from "./cloud";

const tables = ["customers", "sessions", "active_timer_states"] as const;

// The pages' channel: every change of the three tables filtered on the owner.
function ownerChannel(client: SupabaseClient, owner: string, seen: unknown[]): Promise<RealtimeChannel> {
  let channel = client.channel(`owner-sync:${owner}`);
  for (const table of tables) {
    channel = channel.on(
      "postgres_changes",
      { event: "*", schema: "public", table, filter: `owner_user_id=eq.${owner}` },
      (payload) => seen.push(payload),
    );
  }
  return new Promise((resolve, reject) => {
    channel.subscribe((status, error) => {
      if (status === "SUBSCRIBED") resolve(channel);
      else if (status !== "CLOSED") reject(error ?? new Error(status));
    });
  });
}

describe("realtime change notices", () => {
  let server: CloudServer;
  let adaId: string;
  let eveId: string;
  const clients: SupabaseClient[] = [];

  beforeAll(async () => {
    server = await startCloud();
    adaId = addUser(server.dataDir, "ada@example.com");
    eveId = addUser(server.dataDir, "eve@example.com");
  });
  afterAll(async () => {
    for (const client of clients) await client.removeAllChannels();
    await server.stop();
    removeDataDir(server.dataDir);
  });

  const signIn = async (email: string, vsn?: "1.0.0" | "2.0.0") => {
    const client = await signedInClient(server, email, { vsn });
    clients.push(client);
    return client;
  };

  it.each(["2.0.0", "1.0.0"] as const)("tells the other device of the same user, and nobody else (vsn %s)", async (vsn) => {
    const desktop = await signIn("ada@example.com", vsn);
    const browser = await signIn("ada@example.com", vsn);
    const stranger = await signIn("eve@example.com", vsn);
    const atBrowser: unknown[] = [];
    const atStranger: unknown[] = [];
    const atSnooper: unknown[] = [];
    await ownerChannel(browser, adaId, atBrowser);
    await ownerChannel(stranger, eveId, atStranger);
    // Eve subscribing to Ada's channel and filter still sees nothing of Ada's.
    await ownerChannel(await signIn("eve@example.com", vsn), adaId, atSnooper);

    const row = customerRow(adaId);
    expect((await desktop.from("customers").upsert(row, { onConflict: "id" })).error).toBeNull();
    await waitFor(() => atBrowser.length === 1);
    expect(atBrowser[0]).toMatchObject({ schema: "public", table: "customers", eventType: "INSERT", new: row });

    const timer = { owner_user_id: adaId, state: { kind: "idle" }, updated_at: new Date().toISOString() };
    expect((await desktop.from("active_timer_states").upsert(timer, { onConflict: "owner_user_id" })).error).toBeNull();
    await waitFor(() => atBrowser.length === 2);
    expect(atBrowser[1]).toMatchObject({ table: "active_timer_states", new: timer });

    await sleep(300);
    expect(atStranger).toEqual([]);
    expect(atSnooper).toEqual([]);
  });

  it("re-checks the token: a refresh keeps the notices, a sign-out ends them", async () => {
    const desktop = await signIn("ada@example.com");
    const browser = await signIn("ada@example.com");
    const seen: unknown[] = [];
    await ownerChannel(browser, adaId, seen);
    const write = () => desktop.from("customers").upsert(customerRow(adaId), { onConflict: "id" });

    expect((await browser.auth.refreshSession()).error).toBeNull();
    await sleep(200);
    await write();
    await waitFor(() => seen.length === 1);

    expect((await browser.auth.signOut({ scope: "local" })).error).toBeNull();
    await sleep(200);
    await write();
    await sleep(300);
    expect(seen).toHaveLength(1);
  });

  it("stops the notices when the channel is removed", async () => {
    const desktop = await signIn("ada@example.com");
    const browser = await signIn("ada@example.com");
    const seen: unknown[] = [];
    const channel = await ownerChannel(browser, adaId, seen);
    await browser.removeChannel(channel);
    await desktop.from("customers").upsert(customerRow(adaId), { onConflict: "id" });
    await sleep(300);
    expect(seen).toEqual([]);
  });
});
