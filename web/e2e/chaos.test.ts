// Two devices of one user work while the cloud is killed and restarted at random and their
// connections are cut; once things calm down, the cloud and both local stores must agree, with no
// session lost or doubled and no paused time billed. CHAOS_SECONDS sets the length (make bench
// runs it longer).
import { rm } from "node:fs/promises";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { cloudClient } from "../../cloud/tests/cloud";
import type { Customer, Session } from "../core/records";
import { sessionFromRow } from "../core/sync/pull";
import { buildFixturePage } from "./fixturePage";
import { launchBrowser, startPagesCloud, type PagesCloud } from "./harness";
import { signedInDevice } from "./syncDevice";
import { startTcpProxy, type TcpProxy } from "./tcpProxy";

const SECONDS = Number(process.env.CHAOS_SECONDS ?? 20);
const EMAIL = "chaos@example.com";

let fixtureDir: string;
let cloud: PagesCloud;
let proxy: TcpProxy;
let browser: Browser;

beforeAll(async () => {
  fixtureDir = await buildFixturePage("sync");
  cloud = await startPagesCloud({ pages: fixtureDir });
  cloud.addUser(EMAIL);
  proxy = await startTcpProxy(cloud.url);
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await proxy?.close();
  await cloud?.close();
  await rm(fixtureDir, { recursive: true, force: true });
});

const device = (): Promise<Page> => signedInDevice(browser, proxy.url, cloud, EMAIL);

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const between = (low: number, high: number) => low + Math.random() * (high - low);

/** One timer step on the device, with the instant it was taken and the timer run it ended in. */
interface Step {
  kind: "running" | "paused" | "idle";
  at: number;
  run: string | null;
}

async function timerStep(page: Page, customers: Customer[]): Promise<Step> {
  const choice = Math.random();
  const customer = customers[Math.floor(Math.random() * customers.length)];
  return page.evaluate(async ([choice, customer]) => {
    const device = window.device!;
    const at = Date.now();
    if (choice < 0.35) await device.start(customer);
    else if (choice < 0.6) await device.pause();
    else if (choice < 0.85) await device.resume();
    else await device.stop();
    const state = JSON.parse(document.getElementById("timer")!.textContent!);
    return { kind: state.kind, at, run: state.kind === "idle" ? null : state.clientCreatedId };
  }, [choice, customer] as const);
}

/** Worked milliseconds of each timer run, from the steps that one device took alone. */
function workedByRun(steps: Step[]): Map<string, number> {
  const worked = new Map<string, number>();
  for (let i = 0; i < steps.length - 1; i++) {
    const { kind, run, at } = steps[i];
    if (kind === "running" && run) worked.set(run, (worked.get(run) ?? 0) + steps[i + 1].at - at);
  }
  return worked;
}

async function settled(page: Page) {
  await expect
    .poll(async () => {
      const { queue, syncStatus } = await page.evaluate(() => window.device!.read());
      return `${queue.length} ${syncStatus}`;
    }, { timeout: 90_000, interval: 250 })
    .toBe("0 synced");
}

it(`keeps both devices and the cloud in agreement through ${SECONDS} s of failures`, { timeout: SECONDS * 1000 + 240_000 }, async () => {
  const timerDevice = await device();
  const customerDevice = await device();
  const customers = [
    await timerDevice.evaluate(() => window.device!.addCustomer("Acme")),
    await timerDevice.evaluate(() => window.device!.addCustomer("Globex")),
  ];

  const until = Date.now() + SECONDS * 1000;
  const steps: Step[] = [];
  let restarts = 0;
  let cuts = 0;

  const timerWork = (async () => {
    while (Date.now() < until) {
      steps.push(await timerStep(timerDevice, customers));
      await sleep(between(100, 400));
    }
    steps.push(await timerDevice.evaluate(async () => {
      const at = Date.now();
      await window.device!.stop();
      return { kind: "idle" as const, at, run: null };
    }));
  })();
  const customerWork = (async () => {
    for (let i = 0; Date.now() < until; i++) {
      await customerDevice.evaluate((name) => window.device!.addCustomer(name), `Customer ${i}`);
      await sleep(between(300, 900));
    }
  })();
  const failures = (async () => {
    while (Date.now() < until) {
      await sleep(between(800, 2500));
      if (Math.random() < 0.5) {
        proxy.cutAll();
        cuts++;
        continue;
      }
      cloud.child.kill("SIGKILL");
      await cloud.exited;
      proxy.cutAll();
      await sleep(between(200, 1500));
      cloud = await startPagesCloud({ dataDir: cloud.dataDir, pages: fixtureDir });
      proxy.retarget(cloud.url);
      restarts++;
    }
  })();
  await Promise.all([timerWork, customerWork, failures]);
  console.log(`chaos: ${steps.length} timer steps, ${restarts} cloud restarts, ${cuts} connection cuts`);

  await settled(timerDevice);
  await settled(customerDevice);
  // One more full run each, so both have pulled what the other pushed last (a run of its own, since
  // the page's controller may be in the middle of a poll).
  for (const page of [timerDevice, customerDevice]) await page.evaluate(() => window.device!.timeFullRun());

  const client = cloudClient(cloud);
  const verified = await client.auth.verifyOtp({ email: EMAIL, token: await resendCode(), type: "email" });
  expect(verified.error).toBeNull();
  const owner = verified.data.user!.id;
  const { data: customerRows } = await client.from("customers").select("*").eq("owner_user_id", owner);
  const { data: sessionRows } = await client.from("sessions").select("*").eq("owner_user_id", owner);
  const cloudSessions: Session[] = (sessionRows ?? []).map(sessionFromRow);

  const byId = <T extends { id: string }>(list: T[]) => [...list].sort((a, b) => a.id.localeCompare(b.id));
  for (const page of [timerDevice, customerDevice]) {
    const local = await page.evaluate(() => window.device!.read());
    expect(byId(local.customers).map((c) => [c.id, c.name])).toEqual(byId(customerRows ?? []).map((c) => [c.id, c.name]));
    expect(byId(local.sessions).map((s) => [s.id, Date.parse(s.startedAt), Date.parse(s.endedAt!)])).toEqual(
      byId(cloudSessions).map((s) => [s.id, Date.parse(s.startedAt), Date.parse(s.endedAt!)]),
    );
    expect(local.timer).toEqual({ kind: "idle" });
  }

  // Every run that was worked on ended as exactly one session spanning its worked time.
  const worked = workedByRun(steps);
  const billed = new Map(cloudSessions.map((session) => [session.clientCreatedId, Date.parse(session.endedAt!) - Date.parse(session.startedAt)]));
  expect(cloudSessions).toHaveLength(billed.size);
  for (const [run, ms] of worked) {
    expect(billed.has(run), `session of run ${run}`).toBe(true);
    expect(Math.abs(billed.get(run)! - ms), `billed time of run ${run}`).toBeLessThan(100);
  }
});

/** A fresh code for the checking client, straight from the cloud's mailbox. */
async function resendCode(): Promise<string> {
  const client = cloudClient(cloud);
  const sent = await client.auth.signInWithOtp({ email: EMAIL, options: { shouldCreateUser: false } });
  if (sent.error) throw sent.error;
  return cloud.signInCode(EMAIL);
}
