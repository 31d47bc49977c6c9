import type { CloudClient } from "../auth/cloudClient";
import { refreshFailureKind } from "../auth/refreshFailure";
import { PRIMARY_KEY_OF, TABLES, type CloudRow } from "./rows";
import type { SyncBackend } from "./syncController";

const NO_SESSION = { message: "No session to send: its token could not be refreshed yet" };

/**
 * The sync's cloud calls over the backend client: REST upserts and reads, and the realtime channel.
 * Without a session (its token expired while the cloud was out of reach, the refresh not yet
 * through) nothing is sent: the client would send the publishable key alone, which reads nothing
 * and may write nothing. That counts as no answer; a session ended for good leads to sign-in.
 */
export function cloudBackend(client: CloudClient): SyncBackend {
  let renewing: Promise<boolean> | undefined;

  async function renewOnceTheCloudAnswers(): Promise<boolean> {
    // One read of no rows, not retried: any answer, even a refusal, shows the cloud can be reached.
    const { status } = await client.from("active_timer_states").select("owner_user_id").limit(0).retry(false);
    return status !== 0 && (await client.renewSession()) !== null;
  }

  /**
   * The client answers a refresh that got no answer from memory for up to a minute. Once the
   * cloud answers again, the session is renewed at once, so sync resumes at its next attempt.
   */
  async function hasSession(): Promise<boolean> {
    const { data, error } = await client.auth.getSession();
    if (data.session) return true;
    if (!error || refreshFailureKind(error) !== "retryable") return false;
    // One renewal at a time: the calls of a run that meet one wait for it.
    renewing ??= renewOnceTheCloudAnswers().finally(() => (renewing = undefined));
    return renewing;
  }

  /**
   * A 401 speaks of the token. One that merely expired (the page was offline past its lifetime) is
   * refreshed and the call made once more. When the refresh is refused for good, the auth service
   * is asked about the session: one ended elsewhere is answered "session_not_found", whereupon
   * the client drops it and announces "SIGNED_OUT", which leads the page to sign-in. The answer
   * then stays the refusal.
   */
  async function withLiveToken<T extends { status: number }>(call: () => Promise<T>): Promise<T> {
    const answer = await call();
    if (answer.status !== 401) return answer;
    const { error } = await client.auth.refreshSession();
    if (!error) return call();
    if (refreshFailureKind(error) === "definite") await client.auth.getUser();
    return answer;
  }

  return {
    async upsert(table, rows) {
      if (!(await hasSession())) return { error: NO_SESSION, status: 0 };
      return withLiveToken(async () => {
        const { error, status } = await client.from(table).upsert(rows, { onConflict: PRIMARY_KEY_OF[table] });
        return { error, status };
      });
    },

    async select(table, owner, { offset, limit, count }) {
      if (!(await hasSession())) return { data: null, error: NO_SESSION, status: 0 };
      return withLiveToken(async () => {
        const { data, error, status, count: total } = await client
          .from(table)
          .select("*", count ? { count: "exact" } : undefined)
          .eq("owner_user_id", owner)
          .order(PRIMARY_KEY_OF[table])
          .range(offset, offset + limit - 1);
        return { data: data as CloudRow[] | null, error, status, total };
      });
    },

    subscribe(owner, { onChange, onJoined }) {
      let removed = false;
      let remove = () => {};
      // The change feed loads after the page has painted; a removal before then cancels it.
      client
        .realtime()
        .then((feed) => {
          if (removed) return;
          let channel = feed.channel(`owner-sync:${owner}`);
          for (const table of TABLES) {
            channel = channel.on("postgres_changes", { event: "*", schema: "public", table, filter: `owner_user_id=eq.${owner}` }, onChange);
          }
          channel.subscribe((status) => {
            if (status === "SUBSCRIBED") onJoined();
          });
          remove = () => void feed.removeChannel(channel);
        })
        .catch((error: unknown) => console.warn("[sync] no change notices; the poll keeps this page current:", error));
      return () => {
        removed = true;
        remove();
      };
    },
  };
}
