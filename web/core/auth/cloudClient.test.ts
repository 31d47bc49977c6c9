// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { namespacedClientStorageKey } from "./storageKey";

const shell = vi.hoisted(() => ({ isStaticExport: false }));
vi.mock("../bridge/shellRuntime", () => ({ isShellStaticExport: () => shell.isStaticExport }));

// Each test gets a fresh module, as a fresh page would.
async function loadCreateClient() {
  vi.resetModules();
  return (await import("./cloudClient")).createClient;
}

const session = {
  access_token: "token",
  refresh_token: "refresh",
  token_type: "bearer",
  expires_in: 3600,
  expires_at: Math.floor(Date.now() / 1000) + 3600,
  user: { id: "u1", aud: "authenticated", app_metadata: {}, user_metadata: {}, created_at: "2025-03-01T00:00:00Z" },
};

describe("createClient", () => {
  beforeEach(() => localStorage.clear());

  it("inside the shell keeps the session in local storage under the namespaced key", async () => {
    shell.isStaticExport = true;
    localStorage.setItem(namespacedClientStorageKey("bw-time-tracker-auth"), JSON.stringify(session));
    const createClient = await loadCreateClient();

    const client = createClient();
    expect(createClient()).toBe(client);
    expect((await client.auth.getSession()).data.session?.user.id).toBe("u1");
  });

  it("in a browser ignores local storage and hands out one client per page", async () => {
    shell.isStaticExport = false;
    localStorage.setItem(namespacedClientStorageKey("bw-time-tracker-auth"), JSON.stringify(session));
    const createClient = await loadCreateClient();

    const client = createClient();
    expect(createClient()).toBe(client);
    expect((await client.auth.getSession()).data.session).toBeNull();
  });
});
