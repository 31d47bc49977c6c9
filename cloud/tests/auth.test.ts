import { createServer } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  accessToken,
  addUser,
  call,
  cli,
  cloudClient,
  type CloudServer,
  latestMail,
  removeDataDir,
  signedInClient,
  startCloud,
} from "./cloud";

describe("sign-in with the cloud client", () => {
  let server: CloudServer;
  let adaId: string;

  beforeAll(async () => {
    server = await startCloud();
    adaId = addUser(server.dataDir, "ada@example.com");
  });
  afterAll(async () => {
    await server.stop();
    removeDataDir(server.dataDir);
  });

  it("signs in with the mailed code and knows the user", async () => {
    const client = await signedInClient(server, "ada@example.com");
    const { data, error } = await client.auth.getUser();
    expect(error).toBeNull();
    expect(data.user?.id).toBe(adaId);
    expect(data.user?.email).toBe("ada@example.com");

    const token = await accessToken(client);
    const claims = JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString());
    expect(claims).toMatchObject({ sub: adaId, email: "ada@example.com", role: "authenticated", aud: "authenticated" });
    expect(claims.exp - claims.iat).toBe(3600);
    expect(typeof claims.session_id).toBe("string");
  });

  it("refreshes with a new refresh token", async () => {
    const client = await signedInClient(server, "ada@example.com");
    const before = (await client.auth.getSession()).data.session!;
    const { data, error } = await client.auth.refreshSession();
    expect(error).toBeNull();
    expect(data.session?.refresh_token).not.toBe(before.refresh_token);
    expect((await client.auth.getUser()).data.user?.id).toBe(adaId);
  });

  it("exchanges the mailed authorisation code with the PKCE verifier", async () => {
    const client = cloudClient(server, { flowType: "pkce" });
    const sent = await client.auth.signInWithOtp({
      email: "ada@example.com",
      options: { shouldCreateUser: false, emailRedirectTo: `${server.url.replace("127.0.0.1", "localhost")}/auth/callback/` },
    });
    expect(sent.error).toBeNull();
    const link = latestMail(server.dataDir, "ada@example.com").link;
    expect(link).toBeDefined();
    const code = new URL(link!).searchParams.get("code")!;

    const { data, error } = await client.auth.exchangeCodeForSession(code);
    expect(error).toBeNull();
    expect(data.user?.id).toBe(adaId);
    expect((await client.auth.getUser()).data.user?.email).toBe("ada@example.com");

    // The code works once, and never without the verifier kept by the asking client.
    const again = await cloudClient(server, { flowType: "pkce" }).auth.exchangeCodeForSession(code);
    expect(again.error).not.toBeNull();
  });

  it("signs out one device and leaves the other signed in", async () => {
    const laptop = await signedInClient(server, "ada@example.com");
    const phone = await signedInClient(server, "ada@example.com");
    const laptopToken = await accessToken(laptop);
    const laptopRefresh = (await laptop.auth.getSession()).data.session!.refresh_token;

    expect((await laptop.auth.signOut({ scope: "local" })).error).toBeNull();
    expect((await laptop.auth.getSession()).data.session).toBeNull();
    const ended = await call(server, "/auth/v1/user", { token: laptopToken });
    expect(ended.status).toBe(403);
    expect((await ended.json()).code).toBe("session_not_found");
    const refresh = await call(server, "/auth/v1/token?grant_type=refresh_token", {
      method: "POST",
      body: JSON.stringify({ refresh_token: laptopRefresh }),
    });
    expect(refresh.status).toBe(400);

    expect((await phone.auth.getUser()).data.user?.id).toBe(adaId);
    const rows = await phone.from("customers").select("*").eq("owner_user_id", adaId);
    expect(rows.error).toBeNull();
  });

  it("also e-mails the code over SMTP when configured", async () => {
    // Just enough of an SMTP server to take one message.
    let message = "";
    let delivered: () => void;
    const done = new Promise<void>((resolve) => (delivered = resolve));
    const smtp = createServer((socket) => {
      let inData = false;
      socket.write("220 localhost ESMTP\r\n");
      socket.on("data", (chunk) => {
        if (inData) {
          message += chunk.toString();
          if (message.includes("\r\n.\r\n")) {
            inData = false;
            socket.write("250 queued\r\n");
          }
          return;
        }
        for (const command of chunk.toString().split("\r\n").filter(Boolean)) {
          if (command.startsWith("DATA")) {
            inData = true;
            socket.write("354 go ahead\r\n");
          } else if (command.startsWith("QUIT")) {
            socket.end("221 bye\r\n");
            delivered();
          } else socket.write("250 ok\r\n");
        }
      });
    });
    await new Promise<void>((resolve) => smtp.listen(0, "127.0.0.1", resolve));
    const port = (smtp.address() as { port: number }).port;
    const mailing = await startCloud(server.dataDir, ["--smtp-url", `smtp://127.0.0.1:${port}`, "--smtp-from", "zentimo@localhost"]);
    try {
      await cloudClient(mailing).auth.signInWithOtp({ email: "ada@example.com", options: { shouldCreateUser: false } });
      await done;
    } finally {
      await mailing.stop();
      smtp.close();
    }

    const code = latestMail(server.dataDir, "ada@example.com").code;
    expect(message).toContain("To: ada@example.com");
    expect(message).toContain(`Your Zentimo sign-in code is ${code}.`);
  });

  it("never creates an account from a code request", async () => {
    const client = cloudClient(server);
    const { error } = await client.auth.signInWithOtp({ email: "mallory@example.com", options: { shouldCreateUser: true } });
    expect(error).not.toBeNull();
    expect(cli(server.dataDir, "users", "list")).not.toContain("mallory");
  });
});
