import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { changelogPage, groupReleases } from "./changelog.ts";
import { readHistory, type Commit } from "./history.ts";

const commit = (subject: string, date: string, setsVersion?: string): Commit => ({ hash: subject, date, subject, ...(setsVersion ? { setsVersion } : {}) });
const shape = (commits: Commit[], current = "0.3.0") =>
  groupReleases(commits, current).map(({ version, days }) => [version, days.map(({ date, subjects }) => `${date}: ${subjects.join(", ")}`)]);

describe("releases", () => {
  it.each([
    ["no history: the current version alone", [], [["0.3.0", []]]],
    [
      "no commit changed the version: all of it is the current one",
      [commit("b", "2026-12-15"), commit("a", "2026-12-15")],
      [["0.3.0", ["2026-12-15: b, a"]]],
    ],
    [
      "each commit belongs to the version set at or before it",
      [commit("d", "2026-12-16"), commit("c", "2026-12-16", "0.3.0"), commit("b", "2026-12-15"), commit("a", "2026-12-14", "0.2.0")],
      [["0.3.0", ["2026-12-16: d, c"]], ["0.2.0", ["2026-12-15: b", "2026-12-14: a"]]],
    ],
    [
      "a shallow history: commits before the first version change seen are earlier changes",
      [commit("c", "2026-12-16"), commit("b", "2026-12-15", "0.3.0"), commit("a", "2026-12-14")],
      [["0.3.0", ["2026-12-16: c", "2026-12-15: b"]], ["Earlier changes", ["2026-12-14: a"]]],
    ],
  ] as [string, Commit[], unknown][])("%s", (_case, commits, expected) => {
    expect(shape(commits)).toEqual(expected);
  });

  it("shows the newest commits that fit the page, under the version an older commit set", () => {
    const commits = Array.from({ length: 400 }, (_, i) => commit(`Change ${400 - i} ${"x".repeat(100)}`, "2026-12-15", i === 399 ? "0.2.0" : undefined));
    const page = changelogPage(commits, "0.3.0");
    expect(page.body).toContain("Change 400 ");
    expect(page.body).not.toContain("Change 1 ");
    expect(page.body).toContain("Version 0.2.0");
    expect(page.body).toContain("Older changes are in the project's version history.");
    expect(changelogPage(commits.slice(0, 3), "0.3.0").body).not.toContain("Older changes");
  });

  it("escapes what commit subjects carry and cuts long ones", () => {
    const page = changelogPage([commit('<script>alert("x")</script> & more', "2026-12-15"), commit("x".repeat(500), "2026-12-15")], "0.3.0");
    expect(page.body).toContain("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; more");
    expect(page.body).not.toContain("<script>");
    expect(page.body).toContain(`${"x".repeat(159)}…</li>`);
    expect(page.body).not.toContain("x".repeat(160));
  });
});

describe("history", () => {
  const root = mkdtempSync(join(tmpdir(), "zentimo-history-"));
  afterAll(() => rmSync(root, { recursive: true, force: true }));
  const git = (...args: string[]) => execFileSync("git", ["-c", "user.name=Test", "-c", "user.email=test@example.com", "-c", "commit.gpgsign=false", ...args], { cwd: root, stdio: "ignore" });

  it("reads subjects, dates and the versions each commit wrote", () => {
    git("init", "-q");
    writeFileSync(join(root, "VERSION"), "0.1.0\n");
    git("add", ".");
    git("commit", "-q", "-m", "Foundations");
    writeFileSync(join(root, "notes"), "x");
    git("add", ".");
    git("commit", "-q", "-m", "Timer: pauses are never billed");
    writeFileSync(join(root, "VERSION"), "0.2.0\n");
    git("commit", "-q", "-am", "Version 0.2.0");

    const history = readHistory(root);
    expect(history.map(({ subject, setsVersion }) => [subject, setsVersion])).toEqual([
      ["Version 0.2.0", "0.2.0"],
      ["Timer: pauses are never billed", undefined],
      ["Foundations", "0.1.0"],
    ]);
    expect(history[0].date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(readHistory(root, 1)).toHaveLength(1);
  });

  it("reads none in a folder that is not the top of its own repository, or in none at all", () => {
    mkdirSync(join(root, "exported"));
    expect(readHistory(join(root, "exported"))).toEqual([]);
    const bare = mkdtempSync(join(tmpdir(), "zentimo-no-history-"));
    expect(readHistory(bare)).toEqual([]);
    rmSync(bare, { recursive: true });
  });
});
