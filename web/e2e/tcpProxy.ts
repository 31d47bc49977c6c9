// A loopback TCP proxy for fault tests: the browsers talk to it, it talks to the current cloud,
// and it can cut every connection at once or point at a restarted cloud.
import { createServer, connect, type Socket } from "node:net";
import type { AddressInfo } from "node:net";

export interface TcpProxy {
  url: string;
  /** Sends new connections to this address (http://host:port). */
  retarget(url: string): void;
  /** Drops every open connection, as a network failure would. */
  cutAll(): void;
  close(): Promise<void>;
}

export async function startTcpProxy(targetUrl: string): Promise<TcpProxy> {
  let target = new URL(targetUrl);
  const sockets = new Set<Socket>();
  const track = (socket: Socket) => {
    sockets.add(socket);
    socket.once("close", () => sockets.delete(socket));
  };
  const server = createServer((client) => {
    const upstream = connect(Number(target.port), target.hostname);
    track(client);
    track(upstream);
    client.pipe(upstream).pipe(client);
    client.on("error", () => upstream.destroy());
    upstream.on("error", () => client.destroy());
  });
  await new Promise<void>((ready) => server.listen(0, "127.0.0.1", ready));
  const { port } = server.address() as AddressInfo;
  const cutAll = () => {
    for (const socket of sockets) socket.destroy();
  };
  return {
    url: `http://127.0.0.1:${port}`,
    retarget: (url) => void (target = new URL(url)),
    cutAll,
    async close() {
      cutAll();
      await new Promise((closed) => server.close(closed));
    },
  };
}
