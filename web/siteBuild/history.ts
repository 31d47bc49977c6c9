// The project's version history as git records it, read at build time. A tree without its history
// (an export, a tarball) or whose history is someone else's (a folder inside another repository)
// yields none, and the changelog shows the version alone.
import { execFileSync } from "node:child_process";
import { realpathSync } from "node:fs";

export interface Commit {
  hash: string;
  /** Commit date, yyyy-mm-dd. */
  date: string;
  subject: string;
  /** The version this commit wrote into the VERSION file, if it changed it. */
  setsVersion?: string;
}

/** At most this many commits are read, which keeps the changelog page light. */
export const HISTORY_LIMIT = 150;

const FIELD = "\x1f";
const RECORD = "\x1e";

function git(repoRoot: string, args: string[]): string {
  return execFileSync("git", args, { cwd: repoRoot, encoding: "utf8", timeout: 10_000, maxBuffer: 8 << 20, stdio: ["ignore", "pipe", "ignore"] });
}

/** The commits of `repoRoot`, newest first; none when it is not the top of a git work tree. */
export function readHistory(repoRoot: string, limit = HISTORY_LIMIT): Commit[] {
  try {
    if (realpathSync(git(repoRoot, ["rev-parse", "--show-toplevel"]).trim()) !== realpathSync(repoRoot)) return [];
    const log = git(repoRoot, ["log", "--no-merges", `-n${limit}`, "--date=short", `--format=${RECORD}%H${FIELD}%ad${FIELD}%s`]);
    const versionLog = git(repoRoot, ["log", "--no-merges", `-n${limit}`, "--format=commit %H", "--unified=0", "-p", "--", "VERSION"]);
    return parseHistory(log, versionLog);
  } catch {
    return [];
  }
}

/** Joins `git log` records with the versions the patches of the VERSION file set. */
export function parseHistory(log: string, versionLog: string): Commit[] {
  const versions = new Map<string, string>();
  let hash = "";
  for (const line of versionLog.split("\n")) {
    if (line.startsWith("commit ")) hash = line.slice("commit ".length).trim();
    else if (line.startsWith("+") && !line.startsWith("+++") && line.trim().length > 1) versions.set(hash, line.slice(1).trim());
  }
  return log
    .split(RECORD)
    .filter((record) => record.trim())
    .map((record) => {
      const [hash = "", date = "", subject = ""] = record.trim().split(FIELD);
      const setsVersion = versions.get(hash);
      return setsVersion === undefined ? { hash, date, subject } : { hash, date, subject, setsVersion };
    });
}
