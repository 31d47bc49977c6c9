// The hostile clients of the cloud load bench, as a process of their own (load.mjs starts it at the
// lowest priority, as another machine would be): sockets that flood joins and never read, requests
// whose chunk extension never ends, 1 MB bodies of empty objects to the token route, joins with 1 MB
// filters, stalled sockets of one signed-in user whose rows keep changing, and reads of that user's
// large table that are never read. Every large payload is built once, and a client writes again only
// once its last write has drained, so the attack costs the machine what the server reads of it.
//
// Usage: node hostile.mjs URL HOSTILE_USER_JSON. Prints "ready" once every client has connected,
// attacks until its stdin ends, then prints its counts as one line of JSON and exits.
import { connect as connectTcp } from "node:net";
import WebSocket from "ws";
import { agentFrom, HOSTILE, hostileAddress, key, post, sleep, socketUrl } from "./load.mjs";

const [url, userJson] = process.argv.slice(2);
const hostileUser = JSON.parse(userJson);
const stats = { joins: 0, connections: 0, megabytes: 0, rows: 0 };

// The addresses of the clients that have been connected at least once.
const arrived = new Set();

// Keeps one connection from `open` doing `onOpen`; when the server drops it, opens another.
// `written` tells the bytes a connection has handed to the server. Answers the function that stops
// it for good.
function returning(open, onOpen, end, written) {
  let stopped = false;
  let socket;
  const count = (closed) => (stats.megabytes += written(closed) / 2 ** 20);
  const connect = () => {
    if (stopped) return;
    const opened = open();
    socket = opened;
    stats.connections++;
    onOpen(opened);
    opened.once("close", () => {
      if (stopped) return;
      count(opened);
      setTimeout(connect, 50);
    });
    opened.once("error", () => {});
  };
  connect();
  return () => {
    stopped = true;
    count(socket);
    end(socket);
  };
}

const returningWebSocket = (localAddress, onOpen) =>
  returning(() => new WebSocket(socketUrl(url), { localAddress }), (socket) => socket.once("open", () => {
    arrived.add(localAddress);
    onOpen(socket);
  }), (socket) => socket.terminate(), (socket) => socket._socket?.bytesWritten ?? 0);

// Stops reading the socket and calls `send` every `everyMs` while it is open and the server keeps up.
function sendUnread(socket, everyMs, send) {
  socket._socket.pause();
  const timer = setInterval(() => {
    if (socket.readyState !== WebSocket.OPEN) return clearInterval(timer);
    if (socket.bufferedAmount > 1 << 20) return;
    send();
  }, everyMs);
}

// A socket that floods joins and never reads.
const joinFlood = (address) =>
  returningWebSocket(address, (socket) => {
    let n = 0;
    sendUnread(socket, 10, () => {
      for (let i = 0; i < 100; i++, n++)
        socket.send(`["${n}","${n}","realtime:flood-${n}","phx_join",` +
          `{"config":{"postgres_changes":[{"event":"*","schema":"public","table":"customers"}]}}]`);
      stats.joins += 100;
    });
  });

// A client that keeps one raw TCP connection doing `attack` (write to it, never read), and opens
// another whenever the server closes it.
function rawHostile(localAddress, attack) {
  const { hostname, port } = new URL(url);
  return returning(
    () => connectTcp({ host: hostname, port: Number(port), localAddress }).pause(),
    (socket) => socket.once("connect", () => {
      arrived.add(localAddress);
      attack(socket);
    }),
    (socket) => socket.destroy(),
    (socket) => socket.bytesWritten,
  );
}

// Writes `chunk` now and then every `everyMs`, each time only once the last one has drained.
function keepWriting(socket, everyMs, chunk) {
  socket.write(chunk);
  const timer = setInterval(() => {
    if (socket.destroyed) return clearInterval(timer);
    if (!socket.writableNeedDrain) socket.write(chunk);
  }, everyMs);
}

const endlessChunk = Buffer.from("a".repeat(64 * 1024));
const endlessExtension = (address) =>
  rawHostile(address, (socket) => {
    socket.write("POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5;x=");
    keepWriting(socket, 10, endlessChunk);
  });

const emptyObjects = `[${"{},".repeat(349_000)}{}]`;
const emptyObjectRequest = Buffer.from(
  `POST /auth/v1/token?grant_type=refresh_token HTTP/1.1\r\nHost: x\r\napikey: ${key}\r\n` +
    `Content-Type: application/json\r\nContent-Length: ${emptyObjects.length}\r\n\r\n${emptyObjects}`,
);
const emptyObjectFlood = (address) =>
  rawHostile(address, (socket) => {
    socket.resume();
    socket.on("data", () => {});
    keepWriting(socket, 50, emptyObjectRequest);
  });

const unreadReads = (address) =>
  rawHostile(address, (socket) => {
    socket.write(`GET /rest/v1/customers?select=*&owner_user_id=eq.${hostileUser.id} HTTP/1.1\r\nHost: x\r\n` +
      `apikey: ${key}\r\nAuthorization: Bearer ${hostileUser.token}\r\n\r\n`);
  });

// Joins with about 1 MB of filter each, from a socket that never reads. The server closes the
// socket at the first one's frame header, so every one is the same.
const bigFilterJoin = Buffer.from(JSON.stringify(["1", "1", "realtime:big-1", "phx_join", {
  config: { postgres_changes: [{
    event: "*", schema: "public", table: "active_timer_states",
    filter: `state=eq.{${Array.from({ length: 80_000 }, (_, n) => `"k${n}":0`).join(",")}}`,
  }] },
}]));
const bigFilters = (address) =>
  returningWebSocket(address, (socket) => sendUnread(socket, 20, () => socket.send(bigFilterJoin, { binary: false })));

// A socket of the hostile user that joins its channel and then stops reading.
const stalledSubscriber = (address) =>
  returningWebSocket(address, (socket) => {
    const postgres_changes = [{ event: "*", schema: "public", table: "customers", filter: `owner_user_id=eq.${hostileUser.id}` }];
    socket.send(JSON.stringify(["1", "1", `realtime:owner-sync:${hostileUser.id}`, "phx_join",
      { config: { postgres_changes, private: false }, access_token: hostileUser.token }]));
    socket.once("message", () => socket._socket.pause());
  });

// The hostile user's own writer: rows of 500 kB, so its stalled sockets fill and its table is large.
function bigRowWriter(localAddress) {
  let stopped = false;
  const agent = agentFrom(localAddress);
  const padding = "h".repeat(500_000);
  (async () => {
    for (let n = 0; !stopped; n++) {
      const id = n < 32 ? crypto.randomUUID() : `00000000-0000-4000-8000-${String(n % 32).padStart(12, "0")}`;
      await post(url, "/rest/v1/customers?on_conflict=id", {
        id, owner_user_id: hostileUser.id, name: `${n} ${padding}`, currency: "EUR",
      }, { agent, token: hostileUser.token, prefer: "resolution=merge-duplicates,return=minimal" }).catch(() => {});
      stats.rows++;
      await sleep(100);
    }
  })();
  return () => {
    stopped = true;
    agent.destroy();
  };
}

const kinds = [joinFlood, endlessExtension, emptyObjectFlood, bigFilters, stalledSubscriber, unreadReads];
const stops = Array.from({ length: HOSTILE - 1 }, (_, h) => kinds[h % kinds.length](hostileAddress(h)));
stops.push(bigRowWriter(hostileAddress(HOSTILE - 1)));
let attacking;
const ready = setInterval(() => {
  if (arrived.size < HOSTILE - 1) return;
  clearInterval(ready);
  attacking = performance.now();
  process.stdout.write("ready\n");
}, 50);
process.stdin.once("end", () => {
  clearInterval(ready);
  for (const stop of stops) stop();
  const seconds = (performance.now() - attacking) / 1000;
  process.stdout.write(`${JSON.stringify({ ...stats, megabytesPerSecond: stats.megabytes / seconds })}\n`, () => process.exit(0));
});
process.stdin.resume();
