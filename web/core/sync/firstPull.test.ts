import { describe, expect, it } from "vitest";
import { firstPullKey, firstPullState, markPulled, pulledBefore } from "./firstPull";

describe("the first pull on a new device", () => {
  it.each([
    [true, false, "syncing", "ready"],
    [false, true, "error", "ready"],
    [false, false, "synced", "loading"],
    [false, false, "syncing", "loading"],
    [false, false, "error", "failed"],
    [false, false, "offline", "failed"],
  ] as const)("records %s, pulled %s, sync %s: %s", (hasRecords, pulled, status, expected) => {
    expect(firstPullState(hasRecords, pulled, status)).toBe(expected);
  });

  it("remembers the pull per owner, and counts missing or failing storage as pulled", () => {
    const stored = new Map<string, string>();
    const storage = { getItem: (key: string) => stored.get(key) ?? null, setItem: (key: string, value: string) => void stored.set(key, value) };
    expect(pulledBefore("u1", storage)).toBe(false);
    markPulled("u1", storage);
    expect([pulledBefore("u1", storage), pulledBefore("u2", storage)]).toEqual([true, false]);
    expect(stored.get(firstPullKey("u1"))).toBe("1");
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("denied"); } };
    expect(pulledBefore("u1", broken)).toBe(true);
    expect(() => markPulled("u1", broken)).not.toThrow();
    expect(pulledBefore("u1", undefined)).toBe(true);
  });
});
