// The changelog page: commits grouped by the version they led to, then by day.
import type { Commit } from "./history.ts";
import { escapeHtml, type SitePage } from "./layout.ts";

/** Subjects longer than this are cut, so one long line cannot weigh the page down. */
const SUBJECT_LIMIT = 160;
/** Bytes of entries the page shows at most, each charged a day heading; older ones stay in the history. */
const ENTRIES_BUDGET = 30 * 1024;
const DAY_HEADING_BYTES = 64;
const EARLIER = "Earlier changes";

export interface Release {
  version: string;
  days: { date: string; subjects: string[] }[];
}

/**
 * Newest first. A commit belongs to the version set by the nearest commit at or before it that
 * changed the VERSION file; commits older than every version change seen (a shallow history) are
 * "Earlier changes", and when no commit seen changed it, every commit belongs to the current one.
 */
export function groupReleases(commits: Commit[], currentVersion: string, shown = commits.length): Release[] {
  let version = commits.some((c) => c.setsVersion !== undefined) ? EARLIER : currentVersion;
  const versions = commits.toReversed().map((c) => (version = c.setsVersion ?? version)).reverse();
  const releases: Release[] = [];
  commits.slice(0, shown).forEach((commit, i) => {
    let release = releases.at(-1);
    if (release?.version !== versions[i]) releases.push((release = { version: versions[i], days: [] }));
    let day = release.days.at(-1);
    if (day?.date !== commit.date) release.days.push((day = { date: commit.date, subjects: [] }));
    day.subjects.push(commit.subject);
  });
  return releases.length ? releases : [{ version: currentVersion, days: [] }];
}

function entry(subject: string): string {
  const cut = subject.length > SUBJECT_LIMIT ? `${subject.slice(0, SUBJECT_LIMIT - 1)}…` : subject;
  return `<li>${escapeHtml(cut)}</li>`;
}

/** How many of the newest commits fit the page's budget. */
function shownCount(commits: Commit[]): number {
  let used = 0;
  const over = commits.findIndex(({ subject }) => (used += Buffer.byteLength(entry(subject)) + DAY_HEADING_BYTES) > ENTRIES_BUDGET);
  return over === -1 ? commits.length : over;
}

export function changelogPage(commits: Commit[], currentVersion: string): SitePage {
  const shown = shownCount(commits);
  const releases = groupReleases(commits, currentVersion, shown)
    .map(({ version, days }) => {
      const entries = days
        .map(({ date, subjects }) => `<h3><time datetime="${escapeHtml(date)}">${escapeHtml(date)}</time></h3>\n<ul>${subjects.map(entry).join("\n")}</ul>`)
        .join("\n");
      const versionName = version === EARLIER ? version : `Version ${escapeHtml(version)}`;
      return `<section class="panel release"><h2>${versionName}</h2>\n${entries || "<p>The detailed history is not part of this copy of the source.</p>"}</section>`;
    })
    .join("\n");
  return {
    path: "/changelog/",
    title: "Changelog",
    description: "Every change to Zentimo, newest first, taken from the project's own version history.",
    body: `<div class="wrap page">
<h1>Changelog</h1>
<p class="lead">Every change to Zentimo, newest first, taken from the project's own version history. The current version is ${escapeHtml(currentVersion)}.</p>
${releases}
${shown < commits.length ? "<p>Older changes are in the project's version history.</p>" : ""}
</div>`,
  };
}
