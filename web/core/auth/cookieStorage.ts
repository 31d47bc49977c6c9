import type { SupportedStorage } from "@supabase/auth-js";
// The cookie store of the hosted web application's browser client, without that client: the
// session keeps the cookie names, encoding and chunks that pages signed in before have written.
import { createStorageFromOptions } from "@supabase/ssr/dist/module/cookies";

export function cookieStorage(): SupportedStorage {
  return createStorageFromOptions({ cookieEncoding: "base64url" }, false).storage;
}
