import { describe, expect, it } from "vitest";
import { backendAddress } from "./buildSettings";
import { fnv1a32, namespacedClientStorageKey } from "./storageKey";

describe("namespacedClientStorageKey", () => {
  it("hashes with 32-bit FNV-1a", () => {
    expect(fnv1a32("abc")).toBe(0x1a47e90b);
    expect(fnv1a32("abc").toString(36)).toBe("7aigaz");
  });

  it.each([
    ["", "bw-time-tracker-auth:17cvc3s"],
    ["   ", "bw-time-tracker-auth:17cvc3s"],
    ["not a url", `bw-time-tracker-auth:${fnv1a32("not a url").toString(36)}`],
    ["  not a url ", `bw-time-tracker-auth:${fnv1a32("not a url").toString(36)}`],
    ["https://proj.example.co", `bw-time-tracker-auth:${fnv1a32("https://proj.example.co").toString(36)}`],
  ])("of the backend %j is %s", (backendUrl, key) => {
    expect(namespacedClientStorageKey("bw-time-tracker-auth", backendUrl)).toBe(key);
  });

  it("depends on the backend's origin only", () => {
    const key = (url: string) => namespacedClientStorageKey("brakwell-time-tracker", url);
    const bare = key("http://127.0.0.1:54321");
    expect(key("http://127.0.0.1:54321/")).toBe(bare);
    expect(key(" http://127.0.0.1:54321/rest/v1?x=1 ")).toBe(bare);
    expect(key("http://127.0.0.1:54322")).not.toBe(bare);
    expect(key("https://127.0.0.1:54321")).not.toBe(bare);
  });

  it("uses the built backend setting by default", () => {
    expect(namespacedClientStorageKey("brakwell-time-tracker")).toBe(
      namespacedClientStorageKey("brakwell-time-tracker", ""),
    );
  });
});

describe("backendAddress", () => {
  it.each([
    ["https://proj.example.co ", "http:", "http://127.0.0.1:9000", "https://proj.example.co"],
    ["", "http:", "http://127.0.0.1:9000", "http://127.0.0.1:9000"],
    ["", "https:", "https://app.example.com", "https://app.example.com"],
    ["", "shell:", "null", "http://127.0.0.1:54321"],
  ])("of the setting %j on a %s page is %s", (setting, protocol, origin, address) => {
    expect(backendAddress(setting, { protocol, origin })).toBe(address);
  });
});
