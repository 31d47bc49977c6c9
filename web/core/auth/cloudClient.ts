import { createBrowserClient } from "@supabase/ssr";
import { createClient as createSupabaseClient, type SupabaseClient } from "@supabase/supabase-js";
import { isShellStaticExport } from "../bridge/shellRuntime";
import { backendAddress, buildSettings } from "./buildSettings";
import { namespacedClientStorageKey } from "./storageKey";

let pageClient: SupabaseClient | undefined;

/**
 * The page's one backend client. Inside the desktop shell the session lives in local storage
 * (the shell's scheme has no cookies to rely on); in a browser the cookie-based client keeps it.
 * One client per page, so background token refresh runs once.
 */
export function createClient(): SupabaseClient {
  pageClient ??= isShellStaticExport()
    ? createSupabaseClient(backendAddress(), buildSettings.publishableKey, {
        auth: {
          autoRefreshToken: true,
          detectSessionInUrl: true,
          persistSession: true,
          storageKey: namespacedClientStorageKey("bw-time-tracker-auth"),
          storage: window.localStorage,
          // As in the browser variant: code requests carry a challenge, so the mailed link can
          // sign in through the callback page.
          flowType: "pkce",
        },
      })
    : createBrowserClient(backendAddress(), buildSettings.publishableKey);
  return pageClient;
}
