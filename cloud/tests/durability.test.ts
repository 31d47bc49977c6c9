import { connect } from "node:net";
import { afterAll, describe, expect, it } from "vitest";
import { accessToken, addUser, call, type CloudServer, customerRow, newDataDir, removeDataDir, signedInClient, sleep, startCloud } from "./cloud";

describe("durability", () => {
  const dataDir = newDataDir();
  let server: CloudServer | undefined;
  afterAll(async () => {
    await server?.stop();
    removeDataDir(dataDir);
  });

  it("keeps every acknowledged upsert when the server is killed mid-stream", async () => {
    const adaId = addUser(dataDir, "ada@example.com");
    server = await startCloud(dataDir);
    const token = await accessToken(await signedInClient(server, "ada@example.com"));
    const acknowledged = new Map<string, string>();

    // Four writers in parallel; each remembers the rows the server answered 201 for.
    const writer = async () => {
      for (;;) {
        const row = customerRow(adaId, crypto.randomUUID(), `Customer ${acknowledged.size}`);
        try {
          const response = await call(server!, "/rest/v1/customers?on_conflict=id", {
            method: "POST",
            body: JSON.stringify(row),
            token,
            headers: { Prefer: "resolution=merge-duplicates,return=minimal" },
          });
          if (response.status !== 201) throw new Error(`status ${response.status}`);
          acknowledged.set(row.id, row.name);
        } catch {
          return; // the server is gone
        }
      }
    };
    const writers = Promise.all([writer(), writer(), writer(), writer()]);
    while (acknowledged.size < 500) await new Promise((resolve) => setTimeout(resolve, 5));
    server.child.kill("SIGKILL");
    await writers;
    await server.exited;

    server = await startCloud(dataDir);
    const response = await call(server, `/rest/v1/customers?select=id,name&owner_user_id=eq.${adaId}`, { token });
    const stored = new Map<string, string>((await response.json()).map((row: { id: string; name: string }) => [row.id, row.name]));
    for (const [id, name] of acknowledged) expect(stored.get(id)).toBe(name);
    await server.stop();
  });

  it("stops cleanly on SIGTERM while connections are still open", async () => {
    const stopping = await startCloud(newDataDir());
    const { hostname, port } = new URL(stopping.url);
    // Connections in every state: idle, half a request, a request waiting on its body.
    const sockets = ["", "GET /rest/v1/customers HTTP/1.1\r\nHost: x\r\n", "POST /auth/v1/otp HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{"].map(
      (text) => connect(Number(port), hostname, function (this: ReturnType<typeof connect>) { this.write(text); }).on("error", () => {}),
    );
    await sleep(200);
    stopping.child.kill("SIGTERM");
    expect(await stopping.exited).toBe(0);
    for (const socket of sockets) socket.destroy();
    removeDataDir(stopping.dataDir);
  });
});
