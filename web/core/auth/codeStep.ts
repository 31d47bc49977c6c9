/** Least time between two code requests for one address: the default of both clouds. */
export const CODE_RESEND_INTERVAL_MS = 60_000;

/** A cloud's wait is trusted up to this; a longer one is shown as this. */
const LONGEST_WAIT_MS = 3_600_000;

/** A code the cloud refused (wrong, used, expired or locked: the cloud answers all alike). */
export class CodeRefusedError extends Error {
  constructor() {
    super("The sign-in code was refused.");
    this.name = "CodeRefusedError";
  }
}

/** Whether a cloud error is its answer to the request (4xx), not a failure to reach it. */
export function isCloudRefusal(error: unknown): boolean {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === "number" && status >= 400 && status < 500;
}

/**
 * The wait a refused code request names ("…only request this after 42 seconds."), in
 * milliseconds, or null when the refusal is not the send rate limit.
 */
export function resendWaitMs(error: unknown): number | null {
  const { code, message } = (error ?? {}) as { code?: unknown; message?: unknown };
  if (code !== "over_email_send_rate_limit") return null;
  const seconds = typeof message === "string" ? /after (\d{1,7}) seconds?/.exec(message)?.[1] : undefined;
  return seconds === undefined ? CODE_RESEND_INTERVAL_MS : Math.min(Number(seconds) * 1000, LONGEST_WAIT_MS);
}

/** Whole seconds left until `atMs`, never negative. */
export const secondsUntil = (atMs: number, nowMs: number) => Math.max(0, Math.ceil((atMs - nowMs) / 1000));

/** What a refused code says: an expiry the page can be sure of, else both causes. */
export function refusedCodeMessage(sentAtMs: number, nowMs: number, lifetimeMs: number): string {
  return nowMs - sentAtMs > lifetimeMs ? "That code has expired." : "That code is wrong or has expired.";
}
