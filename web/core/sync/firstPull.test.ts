import { describe, expect, it } from "vitest";
import { firstPullKey, firstPullState, historyLoadingNote, markPulled, pulledBefore } from "./firstPull";
import type { PullProgress } from "./syncController";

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

  it.each<[PullProgress | null, string | undefined, string]>([
    [null, "en-US", "Loading your data…"],
    [{ received: 0, total: null }, "en-US", "Loading your data…"],
    [{ received: 12_000, total: null }, "en-US", "Loading your data…"],
    // A first page that brings no sessions: nothing to count.
    [{ received: 0, total: 0 }, "en-US", "Loading your data…"],
    [{ received: 0, total: 50_000 }, "en-US", "Loading your history… 0 of 50,000"],
    [{ received: 12_000, total: 50_000 }, "en-US", "Loading your history… 12,000 of 50,000"],
    [{ received: 12_000, total: 50_000 }, "de-DE", "Loading your history… 12.000 of 50.000"],
    [{ received: 12_000, total: 50_000 }, "fr-FR", "Loading your history… 12\u202f000 of 50\u202f000"],
    [{ received: 999, total: 1_000 }, "en-IN", "Loading your history… 999 of 1,000"],
    [{ received: 2_500_000, total: 10_000_000 }, "en-IN", "Loading your history… 25,00,000 of 1,00,00,000"],
    // Rows written meanwhile may come twice; the note never counts past the total.
    [{ received: 2_501, total: 2_500 }, "en-US", "Loading your history… 2,500 of 2,500"],
  ])("says what has come of the history: %j in %s", (progress, locale, expected) => {
    expect(historyLoadingNote(progress, locale)).toBe(expected);
  });
});
