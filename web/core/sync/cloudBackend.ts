import type { SupabaseClient } from "@supabase/supabase-js";
import { PRIMARY_KEY_OF, TABLES, type CloudRow } from "./rows";
import type { SyncBackend } from "./syncController";

/** The sync's cloud calls over the backend client: REST upserts and reads, and the realtime channel. */
export function cloudBackend(client: SupabaseClient): SyncBackend {
  return {
    async upsert(table, rows) {
      const { error, status } = await client.from(table).upsert(rows, { onConflict: PRIMARY_KEY_OF[table] });
      return { error, status };
    },

    async select(table, owner) {
      const { data, error } = await client.from(table).select("*").eq("owner_user_id", owner);
      return { data: data as CloudRow[] | null, error };
    },

    subscribe(owner, { onChange, onJoined }) {
      let channel = client.channel(`owner-sync:${owner}`);
      for (const table of TABLES) {
        channel = channel.on("postgres_changes", { event: "*", schema: "public", table, filter: `owner_user_id=eq.${owner}` }, onChange);
      }
      channel.subscribe((status) => {
        if (status === "SUBSCRIBED") onJoined();
      });
      return () => void client.removeChannel(channel);
    },
  };
}
