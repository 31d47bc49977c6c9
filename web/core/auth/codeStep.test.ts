import { describe, expect, it } from "vitest";
import { secondsSetting } from "./buildSettings";
import { CODE_RESEND_INTERVAL_MS, isCloudRefusal, refusedCodeMessage, resendWaitMs, secondsUntil } from "./codeStep";

const rateLimit = (message: unknown) => ({ status: 429, code: "over_email_send_rate_limit", message });

describe("the code step", () => {
  it.each([
    ["the wait the cloud names", rateLimit("For security purposes, you can only request this after 42 seconds."), 42_000],
    ["one second", rateLimit("For security purposes, you can only request this after 1 second."), 1_000],
    ["no wait named: the usual interval", rateLimit("Too many requests"), CODE_RESEND_INTERVAL_MS],
    ["a wait past an hour, bounded", rateLimit("…only request this after 9999999 seconds."), 3_600_000],
    ["another refusal", { status: 422, code: "otp_disabled", message: "Signups not allowed for otp" }, null],
    ["a network failure", new TypeError("Failed to fetch"), null],
    ["nothing", null, null],
  ])("reads %s from a refused request", (_case, error, expected) => {
    expect(resendWaitMs(error)).toBe(expected);
  });

  it.each([
    [{ status: 403, code: "otp_expired" }, true],
    [{ status: 429 }, true],
    [{ status: 0 }, false],
    [{ status: 502 }, false],
    [new TypeError("Failed to fetch"), false],
    [null, false],
  ])("counts %j as the cloud's refusal: %s", (error, expected) => {
    expect(isCloudRefusal(error)).toBe(expected);
  });

  it.each([
    [0, "That code is wrong or has expired."],
    [600_000, "That code is wrong or has expired."],
    [600_001, "That code has expired."],
  ])("a code refused %i ms after it was sent says %j", (afterMs, message) => {
    expect(refusedCodeMessage(1_000_000, 1_000_000 + afterMs, 600_000)).toBe(message);
  });

  it("counts whole seconds up, never below zero", () => {
    expect([secondsUntil(60_000, 0), secondsUntil(60_000, 59_001), secondsUntil(60_000, 60_000), secondsUntil(60_000, 70_000)]).toEqual([60, 1, 0, 0]);
  });
});

describe("the code lifetime setting", () => {
  it.each([
    [undefined, 600_000],
    ["900", 900_000],
    ["0", 600_000],
    ["-5", 600_000],
    ["1.5", 600_000],
    ["ten", 600_000],
  ])("%j gives %i ms", (text, expected) => {
    expect(secondsSetting(text, 600)).toBe(expected);
  });
});
